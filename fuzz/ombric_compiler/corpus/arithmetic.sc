int Main() {
    int a = 2147483647; a += 1;
    int b = 2 ^^ 3 ^^ 2 + -2 ^^ 2 + 3 ^^ -1;
    int c = (-16 >> 2) + (1 << 33) | 12 & 10 ^ 6;
    float f = 1 / 2 + 1 / 2.0 - 7.5 % 2 + 2.0 ^^ 0.5;
    bool t = true + true;
    int d = int(-2.9) + int(t) + int(f);
    string s = string(a) + string(f) + string(t) + string(1.0 / 3);
    bool k = "abc" < "abd" && !(s == "") || 0.0;
    return a + b + c + d + s.Length() + k;
}
int Zero() { int z = 0; return 5 / z; }
int Fault() { int z = -2147483647 - 1; return z / -1; }
