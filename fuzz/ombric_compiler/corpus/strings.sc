string gS = "ab";
string Grow() { int i; for (i = 0; i < 40; i++) gS = gS + gS; return gS; }
string Flat() { string s = "x"; s = s + s; s = s + s; s = s + s; s = s + s; s = s + s; s = s + s; return s + s; }
int Cut() { string s = "Ombric rocks"; return s.Left(6).Length() + s.Right(-1).Length() + s.Mid(3, 100).Length(); }
