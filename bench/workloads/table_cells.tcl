for {set k 0} {$k < 15} {incr k} {
    set t [lrepeat 1000 [lrepeat 100 ""]]
    for {set r 0} {$r < 1000} {incr r} {
        for {set c 0} {$c < 100} {incr c} { lset t $r $c [expr {$r * 100 + $c}] }
    }
    set text ""
    foreach row $t { append text [join $row ,] "\r\n" }
    set total 0
    foreach line [lrange [split [string map [list "\r\n" "\n"] $text] "\n"] 0 end-1] {
        incr total [lindex [split $line ,] 7]
    }
}
puts "[string length $text] $total"
