.pragma library

// Line icons of the status screens, on a 24 x 24 grid.
var store = "M3 9l1.5-5h15L21 9 M3 9h18 M3 9a3 3 0 0 0 6 0a3 3 0 0 0 6 0a3 3 0 0 0 6 0 M5 12.5V20h14v-7.5 M10 20v-5h4v5"
var tablet = "M6 2.5h12a1.5 1.5 0 0 1 1.5 1.5v16a1.5 1.5 0 0 1-1.5 1.5H6A1.5 1.5 0 0 1 4.5 20V4A1.5 1.5 0 0 1 6 2.5z M11 18.5h2"
var business = "M4 21V5l8-3v19 M12 8l8 3v10 M2 21h20 M7 9h2 M7 13h2 M7 17h2 M15 14h2 M15 17h2"
var location = "M12 21s-7-6.2-7-12a7 7 0 0 1 14 0c0 5.8-7 12-7 12z M9.5 9a2.5 2.5 0 1 0 5 0a2.5 2.5 0 1 0 -5 0"
var clock = "M3 12a9 9 0 1 0 18 0a9 9 0 1 0 -18 0 M12 7v5l3.5 2"
var warning = "M12 3.5L2.5 20.5h19z M12 10v4.5 M12 17.5v.5"
