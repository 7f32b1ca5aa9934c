// Procedural value noise in three dimensions, evaluated per fragment in world or node space.

// Hash of a lattice point to [0, 1) (after Dave Hoskins, "Hash without Sine").
float hash13(vec3 p) {
    p = fract(p * 0.1031);
    p += dot(p, p.zyx + 31.32);
    return fract((p.x + p.y) * p.z);
}

// Smoothly interpolated lattice noise in [0, 1].
float value_noise(vec3 p) {
    vec3 i = floor(p);
    vec3 f = fract(p);
    vec3 u = f * f * (3.0 - 2.0 * f);
    float n000 = hash13(i);
    float n100 = hash13(i + vec3(1.0, 0.0, 0.0));
    float n010 = hash13(i + vec3(0.0, 1.0, 0.0));
    float n110 = hash13(i + vec3(1.0, 1.0, 0.0));
    float n001 = hash13(i + vec3(0.0, 0.0, 1.0));
    float n101 = hash13(i + vec3(1.0, 0.0, 1.0));
    float n011 = hash13(i + vec3(0.0, 1.0, 1.0));
    float n111 = hash13(i + vec3(1.0, 1.0, 1.0));
    return mix(mix(mix(n000, n100, u.x), mix(n010, n110, u.x), u.y),
               mix(mix(n001, n101, u.x), mix(n011, n111, u.x), u.y), u.z);
}

// Fractal sum of `octaves` (1 to 6) octaves, each twice the frequency and half the weight of the
// last, normalised to [0, 1]. The octaves are offset and turned so that their lattices do not align.
float fbm(vec3 p, int octaves) {
    const mat3 turn = mat3(0.00, 0.80, 0.60, -0.80, 0.36, -0.48, -0.60, -0.48, 0.64);
    float sum = 0.0;
    float weight = 0.5;
    float total = 0.0;
    for (int i = 0; i < 6; ++i) {
        if (i >= octaves) break;
        sum += weight * value_noise(p);
        total += weight;
        p = turn * p * 2.02 + vec3(17.1, 31.7, 7.3);
        weight *= 0.5;
    }
    return sum / total;
}

// Hash of a lattice point to three values in [0, 1) (after Dave Hoskins, "Hash without Sine").
vec3 hash33(vec3 p) {
    p = fract(p * vec3(0.1031, 0.1030, 0.0973));
    p += dot(p, p.yxz + 33.33);
    return fract((p.xxy + p.yxx) * p.zyx);
}

// The wall nearest to p among the cells of a jittered grid (a Voronoi diagram of one point per unit
// cube, each moved from the cube's centre by up to `jitter` / 2 on every axis).
struct CellWall {
    float distance;  // from p to the wall, in grid units; 0 on it
    vec3 normal;     // unit normal of the wall's plane, pointing from p's cell into the next one
    float id;        // in [0, 1): the same on both sides of the wall, different for other walls
    float side;      // +1 on one side of the wall, -1 on the other
};

// The wall is the plane halfway between the nearest and the second-nearest cell point, which is the
// true nearest wall wherever p is close to one; further inside a cell the distance is a little long.
// With `search` false no cell is looked at and the wall lies far away (distance 1e4). The 27 cells
// are one loop whose length depends on `search`, so that a rasteriser that steps through both sides
// of a branch in lockstep still leaves the loop at once where no pixel needs it.
CellWall cell_wall(vec3 p, float jitter, bool search) {
    vec3 base = floor(p);
    vec3 f = p - base;
    float d1 = 1e9, d2 = 1e9;
    vec3 r1 = vec3(0.0), r2 = vec3(2e4, 0.0, 0.0);
    vec2 k1 = vec2(0.0), k2 = vec2(1.0);  // two of each point's hash values
    int cells = search ? 27 : 0;
    for (int i = 0; i < cells; ++i) {
        float fi = float(i);
        float gz = floor(fi / 9.0 + 0.01), gy = floor((fi - 9.0 * gz) / 3.0 + 0.01);
        vec3 g = vec3(fi - 9.0 * gz - 3.0 * gy, gy, gz) - 1.0;
        vec3 k = hash33(base + g);
        vec3 r = g + 0.5 + jitter * (k - 0.5) - f;
        float d = dot(r, r);
        if (d < d1) {
            d2 = d1;
            r2 = r1;
            k2 = k1;
            d1 = d;
            r1 = r;
            k1 = k.xy;
        } else if (d < d2) {
            d2 = d;
            r2 = r;
            k2 = k.xy;
        }
    }
    CellWall w;
    w.normal = normalize(r2 - r1);
    w.distance = max(dot(0.5 * (r1 + r2), w.normal), 0.0);
    w.id = fract(k1.y + k2.y);
    w.side = k1.x < k2.x ? 1.0 : -1.0;
    return w;
}
