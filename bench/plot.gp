# Time and peak memory against input size, one line per tool, from the data
# that bench.py --data writes. gnuplot -e "data='...'; out='...'" plot.gp
set terminal pngcairo size 1100,450 font "DejaVu Sans,10"
set output out
set multiplot layout 1,2 title "Identity copy of a generated order list (median of runs)"
set logscale xy
set grid
set key top left
set xlabel "input size (MB)"
tools = "tavrel xsltproc xalan saxon xmllint"
set ylabel "wall time (s)"
plot for [t in tools] data using 1:(strcol(2) eq t ? $3 : 1/0) with linespoints title t
set ylabel "peak RSS (MB)"
plot for [t in tools] data using 1:(strcol(2) eq t ? $4 : 1/0) with linespoints title t
unset multiplot
