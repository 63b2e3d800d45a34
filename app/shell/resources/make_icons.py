#!/usr/bin/env python3
"""Writes the program's own simple icons: flat coloured shapes in 16 x 16 and
32 x 32, 32 bits a pixel with alpha. Run it after changing a shape; the files
it writes are kept in the repository: the icon table's in this folder (and
IconTable.rc names them), the tool bar's and the schema tools' in ../icons,
which the build copies beside the program."""
import math
import struct

def shape_pixels(kind, colour, size):
    r, g, b = colour
    pixels = []
    c = (size - 1) / 2.0
    for y in range(size):
        row = []
        for x in range(size):
            u, v = (x - c) / (size / 2.0), (y - c) / (size / 2.0)
            inside = {
                'disc': u * u + v * v <= 0.8,
                'square': abs(u) <= 0.75 and abs(v) <= 0.75,
                'diamond': abs(u) + abs(v) <= 0.9,
                'folder': (-0.85 <= u <= 0.85 and -0.45 <= v <= 0.7) or (-0.85 <= u <= -0.1 and -0.7 <= v <= -0.45),
                'bar': abs(v) <= 0.3 and abs(u) <= 0.9,
                'triangle': v <= 0.75 and abs(u) <= (v + 0.85) / 2.0,
                'ring': 0.35 <= u * u + v * v <= 0.8,
                'cross': (abs(u) <= 0.25 or abs(v) <= 0.25) and abs(u) <= 0.85 and abs(v) <= 0.85,
                'page': abs(u) <= 0.6 and abs(v) <= 0.85 and not (u - 0.15 > v + 0.85),
                'page_back': -0.9 <= u <= 0.3 and -0.9 <= v <= 0.4,
                'page_front': -0.3 <= u <= 0.9 and -0.4 <= v <= 0.9,
                'disk': abs(u) <= 0.85 and abs(v) <= 0.85,
                'disk_label': abs(u) <= 0.5 and -0.85 <= v <= -0.15,
                'disk_slot': -0.4 <= u <= 0.4 and 0.35 <= v <= 0.85,
                'board': abs(u) <= 0.75 and -0.7 <= v <= 0.9,
                'board_clip': abs(u) <= 0.35 and -0.95 <= v <= -0.55,
                'board_page': -0.45 <= u <= 0.55 and -0.35 <= v <= 0.75,
                'arrow_left': (-0.9 <= u <= -0.1 and abs(v) <= (u + 0.9) * 0.8) or (-0.2 <= u <= 0.85 and abs(v) <= 0.22),
                'arrow_right': (0.1 <= u <= 0.9 and abs(v) <= (0.9 - u) * 0.8) or (-0.85 <= u <= 0.2 and abs(v) <= 0.22),
                'blades': abs(u) <= 0.85 and abs(v) <= 0.85 and (abs(u - v) <= 0.22 or abs(u + v) <= 0.22) and v <= 0.2,
                'handles': 0.2 <= (u + 0.45) ** 2 + (v - 0.5) ** 2 <= 0.45 or 0.2 <= (u - 0.45) ** 2 + (v - 0.5) ** 2 <= 0.45,
                'ex': abs(u) <= 0.8 and abs(v) <= 0.8 and (abs(u - v) <= 0.28 or abs(u + v) <= 0.28),
                'cube_front': -0.85 <= u <= 0.35 and -0.35 <= v <= 0.85,
                'cube_top': -0.85 <= v <= -0.35 and -0.85 + (-0.35 - v) <= u <= 0.35 + (-0.35 - v) + 0.01,
                'cube_side': 0.35 <= u <= 0.85 and -0.36 - (u - 0.35) <= v <= 0.85 - (u - 0.35),
                'cone_base': u * u / 0.64 + (v - 0.6) ** 2 / 0.09 <= 1,
                'cylinder_body': abs(u) <= 0.7 and -0.55 <= v <= 0.6 or u * u / 0.49 + (v - 0.6) ** 2 / 0.09 <= 1,
                'cylinder_top': u * u / 0.49 + (v + 0.55) ** 2 / 0.09 <= 1,
                'tube_hole': u * u / 0.16 + (v + 0.55) ** 2 / 0.03 <= 1,
                'sphere_light': (u + 0.3) ** 2 + (v + 0.3) ** 2 <= 0.06,
                'torus': 0.22 <= u * u / 0.81 + v * v / 0.36 <= 1,
                'face': v <= 0.6 and abs(u + 0.1) <= (v + 0.75) * 0.55 and u >= -0.85,
                'face_corners': min((u + 0.1) ** 2 + (v + 0.75) ** 2, (u + 0.82) ** 2 + (v - 0.6) ** 2,
                                    (u - 0.62) ** 2 + (v - 0.6) ** 2) <= 0.04,
            }[kind]
            if inside:
                row.append((b, g, r, 255))
            else:
                row.append((0, 0, 0, 0))
        pixels.append(row)
    # A darker outline makes the shape readable on any background.
    out = [list(r) for r in pixels]
    for y in range(size):
        for x in range(size):
            if pixels[y][x][3] == 0:
                continue
            near = [(x + dx, y + dy) for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1))]
            if any(not (0 <= nx < size and 0 <= ny < size) or pixels[ny][nx][3] == 0 for nx, ny in near):
                out[y][x] = (b // 2, g // 2, r // 2, 255)
    return out

def image(pixels):
    size = len(pixels)
    xor = b''.join(bytes(p) for row in reversed(pixels) for p in row)
    mask_row = (size + 31) // 32 * 4
    mask = bytes(mask_row * size)
    header = struct.pack('<IiiHHIIiiII', 40, size, size * 2, 1, 32, 0, len(xor) + len(mask), 0, 0, 0, 0)
    return header + xor + mask

def layered_pixels(layers, size):
    out = [[(0, 0, 0, 0)] * size for _ in range(size)]
    for kind, colour in layers:
        painted = shape_pixels(kind, colour, size)
        for y in range(size):
            for x in range(size):
                if painted[y][x][3]:
                    out[y][x] = painted[y][x]
    return out

def icon(kind, colour):
    layers = kind if isinstance(kind, list) else [(kind, colour)]
    images = [image(layered_pixels(layers, s)) for s in (16, 32)]
    offset = 6 + 16 * len(images)
    entries = b''
    for s, data in zip((16, 32), images):
        entries += struct.pack('<BBBBHHII', s, s, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    return struct.pack('<HHH', 0, 1, len(images)) + entries + b''.join(images)

ICONS = {
    'object': ('disc', (90, 140, 220)),
    'folder': ('folder', (230, 190, 80)),
    'bone': ('bar', (200, 200, 190)),
    'mesh': ('diamond', (80, 180, 120)),
    'animation': ('triangle', (220, 110, 70)),
    'texture': ('square', (170, 90, 200)),
    'schema': ('ring', (60, 160, 170)),
    'tool': ('cross', (120, 120, 130)),
    'program': ('diamond', (40, 110, 200)),
}

# The main tool bar's pictures, copied beside the program into "icons".
TOOLBAR_ICONS = {
    'new': [('page', (250, 250, 250))],
    'open': [('folder', (230, 190, 80))],
    'save': [('disk', (60, 90, 170)), ('disk_label', (245, 245, 245)), ('disk_slot', (150, 160, 180))],
    'undo': [('arrow_left', (60, 130, 200))],
    'redo': [('arrow_right', (60, 130, 200))],
    'cut': [('blades', (150, 155, 165)), ('handles', (200, 60, 60))],
    'copy': [('page_back', (225, 225, 235)), ('page_front', (250, 250, 250))],
    'paste': [('board', (170, 120, 70)), ('board_clip', (150, 150, 160)), ('board_page', (250, 250, 250))],
    'delete': [('ex', (210, 50, 50))],
    'create': [('cross', (60, 170, 80))],
}

# The Create 3D shape tools' and the Face tool's pictures, named by their
# classes' IconFile and copied beside the program into "icons" with the tool
# bar's.
TOOL_ICONS = {
    'cube': [('cube_front', (90, 150, 210)), ('cube_top', (150, 195, 235)), ('cube_side', (60, 110, 170))],
    'cone': [('cone_base', (60, 110, 170)), ('triangle', (90, 150, 210))],
    'cylinder': [('cylinder_body', (90, 150, 210)), ('cylinder_top', (150, 195, 235))],
    'sphere': [('disc', (90, 150, 210)), ('sphere_light', (200, 225, 245))],
    'tube': [('cylinder_body', (90, 150, 210)), ('cylinder_top', (150, 195, 235)), ('tube_hole', (40, 70, 110))],
    'torus': [('torus', (90, 150, 210))],
    'face': [('face', (230, 170, 60)), ('face_corners', (60, 60, 70))],
}

# The resource numbers of the icon table, entry 0 to 93, and the picture each shows.
TABLE_IDS = [220, 217, 216, 219, 218, 209, 221, 223, 230, 233, 234, 286, 237, 279, 283, 281, 280, 282, 284, 377,
             290, 289, 386, 292, 293, 316, 294, 297, 298, 299, 300, 301, 296, 302, 206, 205, 204, 207, 304, 305,
             303, 308, 309, 306, 307, 312, 310, 311, 314, 315, 313, 317, 318, 320, 321, 322, 323, 324, 327, 326,
             329, 328, 330, 332, 340, 339, 341, 325, 354, 355, 360, 359, 358, 364, 367, 368, 374, 375, 376, 378,
             414, 420, 423, 422, 427, 428, 432, 433, 434, 442, 443, 444, 450, 451]
PICTURES = {1: 'folder', 2: 'bone', 3: 'bone', 4: 'folder', 5: 'schema', 6: 'mesh', 7: 'mesh', 11: 'object',
            12: 'tool', 20: 'animation', 21: 'animation', 27: 'texture', 28: 'texture', 89: 'bone'}
ORDER = ['object', 'folder', 'bone', 'mesh', 'animation', 'texture', 'schema', 'tool']

if __name__ == '__main__':
    for name, (kind, colour) in ICONS.items():
        with open(name + '.ico', 'wb') as f:
            f.write(icon(kind, colour))
    for name, layers in list(TOOLBAR_ICONS.items()) + list(TOOL_ICONS.items()):
        with open('../icons/' + name + '.ico', 'wb') as f:
            f.write(icon(layers, None))
    with open('IconTable.rc', 'w') as f:
        f.write('// Written by make_icons.py: the icons of the icon table and the program icon.\n')
        f.write('201 ICON "resources/program.ico"\n')
        for index, number in enumerate(TABLE_IDS):
            picture = PICTURES.get(index, ORDER[index % len(ORDER)])
            f.write('%d ICON "resources/%s.ico"\n' % (number, picture))
