vs_2_0
defi i0, 3, 0, 1, 0
defb b0, true
dcl_position v0
mov r0, c0
rep i0
  add r0, r0, c1
endrep
loop aL, i0
  add r0, r0, c[aL + 2]
endloop
if b0
  mova a0.y, c3.x
  mov r1, c[a0.y + 4]
else
  call l1
endif
callnz l1, b0
m4x4 oPos, v0, c8
ret
label l1
sgn r2, r0, r1, r3
ret
