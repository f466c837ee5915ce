int[8] gTable; int gCalls = 0; string gTitle = "Ombric";
string gDescription;
int Fib(int n) { gCalls++; if (n < 2) return n; return Fib(n - 1) + Fib(n - 2); }
void Swap(int& a, int& b) { int t = a; a = b; b = t; }
string Describe(int sum, int count) {
    string parity = sum % 2 == 0 ? "even" : "odd";
    return gTitle + ": " + string(sum) + " " + parity + " avg=" + string(float(sum) / count);
}
int Main() {
    int i;
    for (i = 0; i < 8; i++) gTable[i] = Fib(i) * (i ^^ 2);
    Swap(gTable[0], gTable[7]);
    int sum = 0;
    for (i = 0; i < 8; i++) { if (gTable[i] > 300) continue; sum += gTable[i]; }
    int n = 0;
    while (n * n < sum) n++;
    gDescription = Describe(sum, 8);
    if (gDescription.Left(gTitle.Length()) == "Ombric") return sum + n;
    return -1;
}
