set total 0
for {set i 0} {$i < 8} {incr i} {
    set f [open ja.txt r]; fconfigure $f -translation lf -encoding cp932; set d [read $f]; close $f
    incr total [string length $d]
}
puts $total
