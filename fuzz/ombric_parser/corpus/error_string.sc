int g;
void f()
{
    g = "open
";
}
