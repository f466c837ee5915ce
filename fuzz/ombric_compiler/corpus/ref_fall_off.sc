Native gN;
int& F(Native n) { n.name.Length(); }
int Main() { return F(gN); }
