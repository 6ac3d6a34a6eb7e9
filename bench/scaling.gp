# Time against input size for each scaling idiom, one line per tool, from the
# data that bench.py --scaling --data writes.
# gnuplot -e "data='...'; out='...'" scaling.gp
set terminal pngcairo size 1100,800 font "DejaVu Sans,10"
set output out
set multiplot layout 2,2 title "Quadratic idioms: wall time against input size (log-log)"
set logscale xy
set grid
set key top left
set xlabel "orders"
set ylabel "wall time (s)"
tools = "tavrel xsltproc xalan saxon"
idioms = "grouping-5-regions grouping-50-countries numbering sorting"
do for [i in idioms] {
  set title i
  plot for [t in tools] data using 2:((strcol(1) eq i && strcol(3) eq t) ? $4 : 1/0) \
       with linespoints title t
}
unset multiplot
