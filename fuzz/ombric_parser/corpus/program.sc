// Tables, references and loops.
int[8] gTable;
int gCalls = 0;
string gTitle = "Ombric";

int Fib(int n)
{
    gCalls++;
    if (n < 2)
        return n;
    return Fib(n - 1) + Fib(n - 2);
}

void Swap(int& a, int& b)
{
    int t = a;
    a = b;
    b = t;
}

int Main()
{
    int i;
    for (i = 0; i < 8; i++)
        gTable[i] = Fib(i) * (i ^^ 2);
    Swap(gTable[0], gTable[7]);
    int sum = 0;
    i = 0;
    while (i < 8) {
        if (gTable[i] > 300) { i++; continue; }
        sum += gTable[i];
        i++;
    }
    int n = 0;
    do n++; while (n * n < sum);
    string text = gTitle + ": " + string(sum);
    return text == "" ? 0 : sum + n;
}
