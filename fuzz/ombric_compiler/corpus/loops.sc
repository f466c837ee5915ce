int Main() {
    int s = 0; int i; int j;
    for (i = 0, j = 10; i < j; i++, j--) {
        int t = i * j;
        if (t % 3 == 0) continue;
        if (t > 40) break;
        s += t;
    }
    while (s > 0) { int u = s; s -= 7; if (u < 20) break; }
    do { s++; if (s == 3) continue; s += 2; } while (s < 30);
    return s;
}
int Forever() { int n = 0; while (true) n++; return n; }
int Deep(int d) { return d <= 0 ? 0 : Deep(d - 1) + Deep(d - 2) + 1; }
int Wide() { return Deep(60); }
