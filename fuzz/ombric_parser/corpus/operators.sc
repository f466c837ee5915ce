void f(CDVHero& h, object o)
{
    x = a + b - c * d / e % f ^^ g | h2 ^ i & j << k >> l;
    x += 1; x -= 2; x *= 3; x /= 4; x %= 5; x ^^= 6;
    x |= 7; x ^= 8; x &= 9; x <<= 10; x >>= 11;
    y = !a && b || c == d != e < f > g <= h2 >= i;
    z = -a + +b - ++c - --d + e++ + f--;
    w = a ? b : (c ? d : e);
    h.Hp = CDVHero(o).Get(1, 2.5, "s\t\101", NULL, true).Level[3];
    v = float(1) + int(2.5e1) + bool(.5) + object(NULL) + string(0x1F);
}
