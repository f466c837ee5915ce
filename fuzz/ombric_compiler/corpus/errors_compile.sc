void f(Native n) { n.hp += 1; int& r = n.hp; void v; }
int& g() { int x; return x; }
