int[4] gA; float gF; string gS;
int& At(int i) { return gA[i]; }
void Add(float& f, float d) { f += d; }
void Append(string& s, string t) { s = s + t; }
int Main() {
    int x = 1; int& r = x; r += 4; r++; ++r;
    At(1) = 7; At(1) += x; ++At(2);
    Add(gF, 1.5); float l = 2; Add(l, gF);
    Append(gS, "a"); string t; Append(t, gS);
    int[4] b = gA; b[3] = int(l);
    return gA[1] + gA[2] + gA[3] + t.Length();
}
int Null() { int& r = At(9); return r; }
