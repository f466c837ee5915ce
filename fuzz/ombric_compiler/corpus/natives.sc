Native gN;
object gAny;
int UseNative(Native n) {
    n.hp = n.Add(n.hp, 2);
    n.Hurt(1);
    n.speed = n.speed * 2 + n.Count(1, 2.5, "x", n);
    n.name = n.Repeat(n.name, 3) + string(n.hp);
    gAny = n.Other();
    Native o = gAny;
    n.Count();
    return n.Other().hp + n.name.Length() + int(n.speed);
}
int Main() { return UseNative(gN) + UseNative(gN.other); }
