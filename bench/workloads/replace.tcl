set total 0
for {set i 0} {$i < 8} {incr i} {
    set f [open text.txt rb]; set d [read $f]; close $f
    incr total [string length [string map {apple orange} $d]]
}
puts $total
