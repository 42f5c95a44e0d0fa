"""Dense plane-stress assembly, conjugate gradient and power iteration in pure Python, written in
the order the engine must use, so that its sparse results can be compared bit for bit. A mesh is
given as plain lists: nodes [(x, y)], elements [(n0, n1, n2, material_id, thickness)], materials
[(E, nu)], constraints [(node, dof, value)], loads [(node, fx, fy)]."""
import math


def geometry(nodes, el):
    (x0, y0), (x1, y1), (x2, y2) = nodes[el[0]], nodes[el[1]], nodes[el[2]]
    a = 0.5 * ((x1 - x0) * (y2 - y0) - (x2 - x0) * (y1 - y0))
    return a, (y1 - y2, y2 - y0, y0 - y1), (x2 - x1, x0 - x2, x1 - x0)


def material(materials, el):
    return materials[el[3]] if el[3] < len(materials) else materials[0]


def d_matrix(e, nu):
    c = e / (1.0 - nu * nu)
    return [c, nu * c, 0.0, nu * c, c, 0.0, 0.0, 0.0, (1.0 - nu) * c * 0.5]


def element_stiffness(a, b, c, mat, t):
    inv = 1.0 / (2.0 * a)
    raw = [[b[0], 0.0, b[1], 0.0, b[2], 0.0], [0.0, c[0], 0.0, c[1], 0.0, c[2]],
           [c[0], b[0], c[1], b[1], c[2], b[2]]]
    B = [[inv * v for v in row] for row in raw]
    D = d_matrix(*mat)
    DB = [[0.0] * 6 for _ in range(3)]
    for i in range(3):
        for j in range(6):
            s = 0.0
            for k in range(3):
                s += D[3 * i + k] * B[k][j]
            DB[i][j] = s
    factor = t * abs(a)
    ke = [[0.0] * 6 for _ in range(6)]
    for i in range(6):
        for j in range(6):
            s = 0.0
            for k in range(3):
                s += B[k][i] * DB[k][j]
            ke[i][j] = factor * s
    return ke


def assemble(nodes, elements, materials):
    n = 2 * len(nodes)
    K = [[0.0] * n for _ in range(n)]
    for el in elements:
        a, b, c = geometry(nodes, el)
        if abs(a) < 1e-15:
            continue
        ke = element_stiffness(a, b, c, material(materials, el), el[4])
        g = [2 * el[0], 2 * el[0] + 1, 2 * el[1], 2 * el[1] + 1, 2 * el[2], 2 * el[2] + 1]
        for i in range(6):
            for j in range(6):
                K[g[i]][g[j]] += ke[i][j]
    return K


def dot(a, b):
    s = 0.0
    for x, y in zip(a, b):
        s += x * y
    return s


def matvec(K, v):
    out = []
    for row in K:
        s = 0.0
        for x, y in zip(row, v):
            s += x * y
        out.append(s)
    return out


def solve(nodes, elements, materials, constraints, loads, max_iterations=1000, tolerance=1e-10):
    nn = len(nodes)
    n = 2 * nn
    K = assemble(nodes, elements, materials)
    f = [0.0] * n
    for node, fx, fy in loads:
        if node < nn:
            f[2 * node] += fx
            f[2 * node + 1] += fy
    for node, dof, value in constraints:
        if node < nn:
            g = 2 * node + dof
            K[g][g] += 1e30
            f[g] += value * 1e30
    x = [0.0] * n
    r, p = list(f), list(f)
    rr = dot(r, r)
    residual = math.sqrt(rr)
    it, converged = 0, False
    if tolerance > residual:
        converged = True
    elif max_iterations != 0:
        while True:
            kp = matvec(K, p)
            pkp = dot(p, kp)
            it += 1
            if abs(pkp) < 1e-30:
                break
            alpha = rr / pkp
            x = [xi + alpha * pi for xi, pi in zip(x, p)]
            r = [ri - alpha * ki for ri, ki in zip(r, kp)]
            rr2 = dot(r, r)
            residual = math.sqrt(rr2)
            if tolerance > residual:
                converged = True
                break
            beta = rr2 / rr
            p = [ri + beta * pi for ri, pi in zip(r, p)]
            rr = rr2
            if it == max_iterations:
                break
    stresses = []
    for el in elements:
        a, b, c = geometry(nodes, el)
        if abs(a) < 1e-15:
            stresses.append(0.0)
            continue
        e, nu = material(materials, el)
        u = [x[2 * el[i]] for i in range(3)], [x[2 * el[i] + 1] for i in range(3)]
        ux, uy = u
        ex = (b[0] * ux[0] + b[1] * ux[1] + b[2] * ux[2]) / (2.0 * a)
        ey = (c[0] * uy[0] + c[1] * uy[1] + c[2] * uy[2]) / (2.0 * a)
        gxy = (c[0] * ux[0] + b[0] * uy[0] + c[1] * ux[1] + b[1] * uy[1] + c[2] * ux[2] + b[2] * uy[2]) / (2.0 * a)
        cc = e / (1.0 - nu * nu)
        sx = cc * (ex + nu * ey)
        sy = cc * (nu * ex + ey)
        txy = cc * (1.0 - nu) / 2.0 * gxy
        stresses.append(math.sqrt(sx * sx - sx * sy + sy * sy + 3.0 * (txy * txy)))
    return x, stresses, it, residual, converged


def modal(nodes, elements, materials, constraints, num_modes, max_iter=500, tolerance=1e-8):
    nn = len(nodes)
    n = 2 * nn
    K = assemble(nodes, elements, materials)
    for node, dof, _ in constraints:
        if node < nn:
            g = 2 * node + dof
            for j in range(n):
                K[g][j] = 0.0
                K[j][g] = 0.0
            K[g][g] = 1.0
    freqs, shapes = [], []
    for _ in range(min(n, num_modes)):
        v = [0.0] * n
        v[0] = 1.0
        lam = 0.0
        for _ in range(max_iter):
            w = matvec(K, v)
            nxt = dot(w, v)
            norm = math.sqrt(dot(w, w))
            if norm < 1e-30:
                break
            v = [wi / norm for wi in w]
            settled = tolerance > abs(nxt - lam)
            lam = nxt
            if settled:
                break
        if abs(lam) < 1e-15:
            break
        freqs.append(math.sqrt(abs(lam)))
        shapes.append(list(v))
        for j in range(n):
            a = v[j] * lam
            for l in range(n):
                K[j][l] -= a * v[l]
    return freqs, shapes
