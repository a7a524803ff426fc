.pragma library

// Line icons of the product options sheet, the meal step and the meal-deal groups on a 24 x 24 grid, drawn for the kiosk.
var menuBook = "M4 5.5C6.5 4 9.5 4 12 5.5v14c-2.5-1.5-5.5-1.5-8 0z M12 5.5c2.5-1.5 5.5-1.5 8 0v14c-2.5-1.5-5.5-1.5-8 0 M6.5 9h3 M6.5 12h3 M14.5 9h3 M14.5 12h3"
var tune = "M4 6h9 M17 6h3 M15 4v4 M4 12h3 M11 12h9 M9 10v4 M4 18h11 M19 18h1 M17 16v4"
var dinner = "M7.5 12.5a4.5 4.5 0 1 0 9 0a4.5 4.5 0 1 0 -9 0 M5 12.5a7 7 0 0 0 14 0a7 7 0 0 0 -14 0 M2.5 3.5v4.5a1.2 1.2 0 0 0 2.4 0V3.5 M3.7 8v12.5 M21 3.5c-1.3.8-2 2.3-2 4.5v3.5h2V20.5"
var fire = "M12 3c.8 3.2 5.5 5.4 5.5 10.2a5.5 5.5 0 0 1 -11 0c0-2.6 1.4-4.4 2.6-5.6c.3 1.8 1.2 3 2.4 3.6c.4-3.1-.7-5.6.5-8.2z"
var pizza = "M3.5 7.6Q12 2.4 20.5 7.6L12 21.5z M5.1 10.2Q12 6.2 18.9 10.2 M9.6 12.2a1.4 1.4 0 1 0 2.8 0a1.4 1.4 0 1 0 -2.8 0 M12.3 15.6a1.1 1.1 0 1 0 2.2 0a1.1 1.1 0 1 0 -2.2 0"
var chevronDown = "M6 9.5l6 6 6-6"
var chevronUp = "M6 14.5l6-6 6 6"
var check = "M5.5 12.5l4 4 9-9"
var pencil = "M4 20l1-4.5L15.5 5a2.1 2.1 0 0 1 3 3L8 18.5z M13.5 7l3 3"
var fastFood = "M3.5 10.5a8.5 5 0 0 1 17 0z M3 13.5h18 M3.5 16.5h17v.5a2.5 2.5 0 0 1-2.5 2.5h-12a2.5 2.5 0 0 1-2.5-2.5z"
var drink = "M6 7.5h12l-1.5 13h-9z M5 7.5h14 M12 7.5l2-5h3"
