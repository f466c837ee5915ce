Native gN;
Native F(Native n) { n.Add(1, 2); }
int Main() { return F(gN).hp; }
