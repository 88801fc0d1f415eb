# Splits every quad of an OBJ file (v/vt/vn corners) into n by n quads,
# positions, texture coordinates and normals taken bilinearly across it; a
# point that two quads share along an edge is written once. The groups and
# materials stay as they are.
#   awk -v n=6 -f subdivide_obj.awk in.obj > out.obj
function lerp4(a, b, c, d, s, t, k) {
    return (1 - s) * (1 - t) * a[k] + s * (1 - t) * b[k] + s * t * c[k] + (1 - s) * t * d[k]
}
# The number of the point written as `line` under `kind`, written if new.
function point(kind, line) {
    if (!((kind, line) in seen)) {
        seen[kind, line] = ++count[kind]
        print kind " " line
    }
    return seen[kind, line]
}
function corner(kind, table, idx, s, t,    k, line, A, B, C, D, dims) {
    dims = (kind == "vt") ? 2 : 3
    for (k = 1; k <= dims; ++k) {
        A[k] = table[idx[1], k]; B[k] = table[idx[2], k]; C[k] = table[idx[3], k]; D[k] = table[idx[4], k]
    }
    line = sprintf("%.6g", lerp4(A, B, C, D, s, t, 1))
    for (k = 2; k <= dims; ++k) line = line sprintf(" %.6g", lerp4(A, B, C, D, s, t, k))
    return point(kind, line)
}
$1 == "v" { ++nv; for (k = 1; k <= 3; ++k) v[nv, k] = $(k + 1); next }
$1 == "vt" { ++nt; for (k = 1; k <= 2; ++k) vt[nt, k] = $(k + 1); next }
$1 == "vn" { ++nn; for (k = 1; k <= 3; ++k) vn[nn, k] = $(k + 1); next }
$1 == "f" && NF == 5 {
    for (c = 1; c <= 4; ++c) {
        split($(c + 1), parts, "/")
        pi[c] = parts[1]; ti[c] = parts[2]; ni[c] = parts[3]
    }
    for (y = 0; y <= n; ++y)
        for (x = 0; x <= n; ++x) {
            gp[x, y] = corner("v", v, pi, x / n, y / n)
            gt[x, y] = corner("vt", vt, ti, x / n, y / n)
            gn[x, y] = corner("vn", vn, ni, x / n, y / n)
        }
    for (y = 0; y < n; ++y)
        for (x = 0; x < n; ++x)
            faces[++nf] = sprintf("f %d/%d/%d %d/%d/%d %d/%d/%d %d/%d/%d",
                gp[x, y], gt[x, y], gn[x, y], gp[x + 1, y], gt[x + 1, y], gn[x + 1, y],
                gp[x + 1, y + 1], gt[x + 1, y + 1], gn[x + 1, y + 1], gp[x, y + 1], gt[x, y + 1], gn[x, y + 1])
    next
}
$1 == "g" || $1 == "usemtl" { faces[++nf] = $0; next }
$1 == "f" { print "subdivide_obj.awk: only quads are split, and line " NR " is not one" > "/dev/stderr"; exit 1 }
{ print }
END { for (i = 1; i <= nf; ++i) print faces[i] }
