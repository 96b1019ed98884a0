set s ""
for {set i 0} {$i < 6000000} {incr i} { append s "ab" }
puts [string length $s]
