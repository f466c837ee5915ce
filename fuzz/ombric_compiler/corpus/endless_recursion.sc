int F(int n) {  return F(n); }
