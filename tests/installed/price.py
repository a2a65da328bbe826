"""An outside Python program that loads an installed libtariff.so.1 with
ctypes: one job "w d" per line in, the charge or an empty line out.

Usage: python3 price.py LIBRARY < jobs
"""
import ctypes
import sys

lib = ctypes.CDLL(sys.argv[1])
lib.tariff_price.argtypes = [ctypes.c_int32, ctypes.c_int32, ctypes.POINTER(ctypes.c_float)]
lib.tariff_price.restype = ctypes.c_int
lib.tariff_format.argtypes = [ctypes.c_float, ctypes.c_char_p]
lib.tariff_format.restype = ctypes.c_size_t
lib.tariff_version.restype = ctypes.c_char_p
TEXT_SIZE = 48  # TARIFF_TEXT_SIZE

for line in sys.stdin:
    w, d = (int(n) for n in line.split())
    charge = ctypes.c_float()
    text = ctypes.create_string_buffer(TEXT_SIZE)
    if lib.tariff_price(w, d, ctypes.byref(charge)):
        lib.tariff_format(charge, text)
    print(text.value.decode())
