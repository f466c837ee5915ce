# hash comment
// line comment
/* block
   comment */ int a = 1; /* * / ** */
float b = 1.;   string c = "line\
break";
