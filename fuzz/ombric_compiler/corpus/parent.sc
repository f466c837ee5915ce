int gLocal = 1;
int Main() { string s = "child"; Label(s); gParent += Twice(gLocal); return gParent + s.Length(); }
int Shadow() { int gParent = 2; return gParent; }
