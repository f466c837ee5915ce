void f() { if x }
