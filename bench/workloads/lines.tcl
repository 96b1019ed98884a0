set total 0
for {set i 0} {$i < 12} {incr i} {
    set f [open text.txt rb]; set d [read $f]; close $f
    incr total [expr {[llength [split [string map [list "\r\n" "\n"] $d] "\n"]] - 1}]
}
puts $total
