int f() { return "unterminated
}
