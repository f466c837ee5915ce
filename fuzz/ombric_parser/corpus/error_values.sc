int[0] a; int b = 0x100000000;
