# Ready time and peak memory against file size, one line for each program
# and workload kind. Called with results= (the summary table) and output=.
set terminal pngcairo size 1200,500 font "DejaVu Sans,10"
set output output
set datafile separator "\t"
set key top left
set grid
set multiplot layout 1,2
programs = "talvrin floor notepad-600x400 notepad-default"
kinds = "ascii japanese mixed fallback"
set logscale x 2
set xrange [0.8:20]
set xlabel "file size (MiB)"
set ylabel "ready (s)"
set title "Time until the window holds the text"
plot for [p in programs] for [k in kinds] results using \
    (strcol(1) eq p && strcol(2) eq k ? $3 : 1/0):4 with linespoints title p." ".k
set ylabel "peak working set (MiB)"
set title "Peak memory"
plot for [p in programs] for [k in kinds] results using \
    (strcol(1) eq p && strcol(2) eq k ? $3 : 1/0):5 with linespoints title p." ".k
unset multiplot
