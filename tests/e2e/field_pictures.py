"""What the end-to-end tests look for in a captured field, whatever captured it (the
X server, a browser's canvas): a picture is anything with `at(x, y)` -> (r, g, b)."""

BLACK = (0, 0, 0)
KEY_RED = (255, 0, 0)


def shows(picture, sprite, left, top, keyed=False, scale=1):
    """The sprite's pixels are at (left, top), each as a scale x scale square; with
    `keyed`, red pixels are not compared."""
    for y in range(len(sprite) * scale):
        for x in range(len(sprite[0]) * scale):
            colour = sprite[y // scale][x // scale]
            if keyed and colour == KEY_RED:
                continue
            if picture.at(left + x, top + y) != colour:
                return False
    return True


def black_in(picture, left, top, right, bottom, skip=None):
    """Black pixels in the rectangle, outside `skip` = (left, top, right, bottom)."""
    found = []
    for y in range(top, bottom):
        for x in range(left, right):
            if skip and skip[0] <= x < skip[2] and skip[1] <= y < skip[3]:
                continue
            if picture.at(x, y) == BLACK:
                found.append((x, y))
    return found
