#!/usr/bin/env python3
"""Reads and writes the amplifier's stored blocks from their byte layouts
alone: the 400-byte series state block and the two EEPROM images (the
1536-byte calibration image and the 512-byte descriptor image), whose byte
sum it recomputes.

usage: ke_blocks.py state|scale|descr FILE     prints "name<TAB>value" lines
       ke_blocks.py bigstate|bigscale FILE     writes a big-endian sample
"""
import struct
import sys

STATE = [('Marker', 's8', 0), ('CalibrationDate', 's16', 8), ('SerialNumber', 's8', 24),
         ('AmplifierName', 's8', 32), ('TuneMode', 'B', 40), ('BoardVersion', 'c', 41),
         ('InterfaceKind', 'B', 42), ('Active', 'B', 44), ('OnKyv44', 'B', 47), ('StimDac', 'h', 48),
         ('TestDac', 'h', 50), ('VpelAdc', 'h', 52), ('VcelAdc', 'h', 54), ('IcelAdc', 'h', 56),
         ('MuxAdc', 'h', 58), ('LeakDac', 'h', 60), ('StimDacScale', 'd', 64), ('VoltageClamp', 'B', 72),
         ('ClampCtrlMode', 'B', 73), ('StimFilter', 'B', 79), ('VpelOffset', 'd', 96), ('ClampCtrlGain', 'd', 152),
         ('ClampCtrlTau', 'd', 160), ('IcelFilter', 'B', 217), ('IcelBandwidth', 'd', 224), ('Rpel', 'd', 248),
         ('Rcel', 'd', 256), ('Rcomp', 'd', 264), ('GainIndex', 'B', 279), ('VpelScale', 'd', 280),
         ('VHold', 'd', 304), ('IHold', 'd', 312), ('StimDacOffset', 'd', 320)]
SCALE = [('Marker', 's8', 0), ('SerialNumber', 's8', 24), ('Checksum', 'I', 32), ('ByteOrder', 'B', 36),
         ('InterfaceKind', 'B', 37), ('VcelOffsetDacGain', 'd', 40), ('ClampCtrlGainConstant', 'd', 152),
         ('IcelGains3', 'd', 184 + 24), ('IcelGainUnits3', 'h', 264 + 6), ('IcelFilterSplit', 'B', 287),
         ('IcelFilterSlope1', 'd', 304), ('VpelFilterGain', 'd', 760), ('StimFilterTau1', 'd', 984 + 8),
         ('StimFilterTauUnits10', 'h', 1072 + 20), ('VpelZeroCorrection', 'd', 1094), ('TestDacGain', 'd', 1246),
         ('CompCtrlTauIntercept', 'd', 1286)]
DESCR = [('Marker', 's16', 0), ('SerialNumber', 's16', 16), ('Version', 'i', 32), ('Checksum', 'I', 36),
         ('ByteOrder', 'B', 48), ('VersionLetter', 'c', 49), ('StimDac', 'h', 50), ('IcelAdc', 'h', 56),
         ('CelShuntResistor', 'd', 60), ('InputResCompFactor', 'd', 100)]
LAYOUTS = {'state': (STATE, 400, None, None), 'scale': (SCALE, 1536, 32, 36), 'descr': (DESCR, 512, 36, 48)}


def byte_sum(data, at):
    return sum(data) - sum(data[at:at + 4])


def read(kind, data):
    fields, size, sum_at, order_at = LAYOUTS[kind]
    assert len(data) == size, len(data)
    e = '<' if order_at is None or data[order_at] == 1 else '>'
    out = []
    for name, f, o in fields:
        if f[0] == 's':
            v = data[o:o + int(f[1:])].split(b'\0')[0].decode('latin-1')
        elif f == 'c':
            v = chr(data[o])
        else:
            v = repr(struct.unpack_from(e + f, data, o)[0])
        out.append((name, v))
    if sum_at is not None:
        stored = struct.unpack_from(e + 'I', data, sum_at)[0]
        out.append(('SumOk', str(int(stored == byte_sum(data, sum_at)))))
    return out


def write_big(kind, values):
    fields, size, sum_at, order_at = LAYOUTS[kind]
    data = bytearray(size)
    for name, f, o in fields:
        if name in values:
            v = values[name]
            if f[0] == 's':
                data[o:o + len(v)] = v.encode('latin-1')
            elif f == 'c':
                data[o] = ord(v)
            else:
                struct.pack_into('>' + f, data, o, v)
    if order_at is not None:
        data[order_at] = 0
        struct.pack_into('>I', data, sum_at, byte_sum(data, sum_at))
    return bytes(data)


SAMPLE_STATE = {'Marker': 'Ke_v9', 'SerialNumber': '440123', 'AmplifierName': 'Kelo', 'BoardVersion': 'B',
                'StimDac': 3, 'MuxAdc': 7, 'LeakDac': 10, 'StimDacScale': 10.5, 'ClampCtrlGain': 12.25,
                'Rcel': 1.5e6, 'VHold': -0.07, 'IHold': 2e-9, 'StimDacOffset': 0.0125, 'GainIndex': 6}
SAMPLE_SCALE = {'Marker': 'Ke_v9', 'SerialNumber': '440123', 'InterfaceKind': 3, 'VcelOffsetDacGain': 0.98,
                'IcelGains3': 510000.0, 'IcelGainUnits3': 255, 'IcelFilterSplit': 10, 'VpelFilterGain': 99.5,
                'StimFilterTauUnits10': 4, 'VpelZeroCorrection': -0.002, 'TestDacGain': 1.01,
                'CompCtrlTauIntercept': 0.25}

if __name__ == '__main__':
    kind, path = sys.argv[1], sys.argv[2]
    if kind.startswith('big'):
        values = SAMPLE_STATE if kind == 'bigstate' else SAMPLE_SCALE
        with open(path, 'wb') as f:
            f.write(write_big(kind[3:], values))
    else:
        with open(path, 'rb') as f:
            for name, v in read(kind, f.read()):
                print(name + '\t' + v)
