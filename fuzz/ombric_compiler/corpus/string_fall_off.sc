Native gN;
string F(Native n) { n.hp = n.Add(1, 2); }
int Main() { return F(gN).Length(); }
