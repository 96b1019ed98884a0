set line "Koburane builds this text, line by line.\r\n"
set total 0
for {set k 0} {$k < 60} {incr k} {
    set r ""
    for {set i 0} {$i < 100000} {incr i} { append r $line }
    incr total [string length $r]
}
puts $total
