void f() { a ? b : c ? d : e; for (; i < 1; i++) {} }
