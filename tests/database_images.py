"""Database files written out by hand, field by field, for the Python tests:
the count, then each student's name, ID and grades, each after its length,
little-endian, the texts in Big5 (code page 950)."""

import struct


def database_image(students):
    """The file of `students`: (name, ID, grades), the texts as str."""
    image = struct.pack("<I", len(students))
    for name, student_id, grades in students:
        for text in (name, student_id):
            data = text.encode("cp950")
            image += struct.pack("<I", len(data)) + data
        image += struct.pack("<I", len(grades)) + b"".join(struct.pack("<i", g) for g in grades)
    return image
