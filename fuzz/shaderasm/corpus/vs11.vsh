vs_1_1
def c10, 1, 0, 0, 0
dcl_position v0
dcl_normal v1
dcl_texcoord1 v2
m4x4 oPos, v0, c0
dp3 r0.x, v1, c4
max r0.x, r0.x, c10.y
mul oD0, r0.x, c5
mov a0.x, c6.x
mov oT0.xy, c[a0.x + 7]
expp r1, r0.x
mov oFog, r1.x
