proc add {a b} { return [expr {$a + $b}] }
set x 0
for {set i 0} {$i < 14000000} {incr i} { set x [add $x 1] }
puts $x
