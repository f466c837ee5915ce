void f() { x = @; }
