#!/usr/bin/env python3
"""Reads and writes the amplifier's stored blocks from their byte layouts
alone: the 400-byte series state block (in the writer's byte order, which the
caller names) and the two EEPROM images (the 1536-byte calibration image and
the 512-byte descriptor image, whose byte-order flag tells their order and
whose byte sum it recomputes).

usage: ke_blocks.py state FILE [little|big]     prints "name<TAB>value" lines
       ke_blocks.py scale|descr FILE
       ke_blocks.py bigstate|bigscale|bigdescr FILE   writes a big-endian sample

Arrays are listed per entry (IcelGains3, IcelFilterUnits1_21). "GapsZero" says
whether every byte that no field covers is zero.
"""
import struct
import sys

# Types: sN text of N bytes, c char, ? bool, B byte, h int16, i int32,
# I unsigned 32, d real64.
STATE = [
    ('Marker', 's8', 0), ('CalibrationDate', 's16', 8), ('SerialNumber', 's8', 24),
    ('AmplifierName', 's8', 32), ('TuneMode', '?', 40), ('BoardVersion', 'c', 41),
    ('InterfaceKind', 'B', 42), ('SerialSuffix', 'c', 43), ('Active', '?', 44), ('HighVoltage', '?', 45),
    ('CompControllerPresent', '?', 46), ('OnKyv44', '?', 47), ('StimDac', 'h', 48), ('TestDac', 'h', 50),
    ('VpelAdc', 'h', 52), ('VcelAdc', 'h', 54), ('IcelAdc', 'h', 56), ('MuxAdc', 'h', 58), ('LeakDac', 'h', 60),
    ('StimDacScale', 'd', 64), ('VoltageClamp', 'B', 72), ('ClampCtrlMode', 'B', 73),
    ('VpelOffsetReady', '?', 74), ('VcelOffsetReady', '?', 75), ('IcelOffsetReady', '?', 76),
    ('VcelEnabled', '?', 77), ('StimFilter', 'B', 79), ('StimFilterTau', 'd', 88), ('VpelOffset', 'd', 96),
    ('VcelOffset', 'd', 104), ('IcelOffset', 'd', 112), ('VcompOffset', 'd', 120), ('IcompOffset', 'd', 128),
    ('PClampCtrlOffset', 'd', 136), ('PIClampCtrlOffset', 'd', 144), ('ClampCtrlGain', 'd', 152),
    ('ClampCtrlTau', 'd', 160), ('PCompCtrlOffset', 'd', 168), ('PICompCtrlOffset', 'd', 176),
    ('CompCtrlGain', 'd', 184), ('CompCtrlTau', 'd', 192), ('CompScale', 'd', 200), ('CompScaleOffset', 'd', 208),
    ('CompSource', 'B', 216), ('IcelFilter', 'B', 217), ('IcelFilterRange', 'B', 218),
    ('IcompOffsetReady', '?', 219), ('VcSource', 'B', 220), ('RpelEnabled', '?', 221),
    ('TestDacToIcelFilter', '?', 222), ('IcelBandwidth', 'd', 224), ('IcelFilterOffset', 'd', 232),
    ('IcelGain', 'd', 240), ('Rpel', 'd', 248), ('Rcel', 'd', 256), ('Rcomp', 'd', 264),
    ('CompCtrlMode', 'B', 272), ('IcelFiltMode', 'B', 273), ('TestStimMode', 'B', 274), ('MuxChannel', 'B', 275),
    ('RpelReady', '?', 276), ('RcelReady', '?', 277), ('RcompReady', '?', 278), ('GainIndex', 'B', 279),
    ('VpelScale', 'd', 280), ('VpelFilterOffset', 'd', 288), ('StimFilterOffset', 'd', 296), ('VHold', 'd', 304),
    ('IHold', 'd', 312), ('StimDacOffset', 'd', 320)]


def array(name, f, at, count):
    size = struct.calcsize(f)
    return [(name + str(i), f, at + size * i) for i in range(count)]


SCALE = ([('Marker', 's8', 0), ('CalibrationDate', 's16', 8), ('SerialNumber', 's8', 24), ('Checksum', 'I', 32),
          ('ByteOrder', '?', 36), ('InterfaceKind', 'B', 37), ('CompControllerPresent', 'B', 38)]
         + [(n, 'd', o) for n, o in [
             ('VcelOffsetDacGain', 40), ('VcelOffsetDacOffset', 48), ('VpelOffsetDacGain', 56),
             ('VpelOffsetDacOffset', 64), ('IcelOffsetDacGain', 72), ('IcelOffsetDacOffset', 80),
             ('VcompOffsetDacGain', 88), ('VcompOffsetDacOffset', 96), ('IcompOffsetDacGain', 104),
             ('IcompOffsetDacOffset', 112), ('SpareGain', 120), ('SpareOffset', 128), ('IcelHeadstageGain', 136),
             ('CurrentCommandResistance', 144), ('ClampCtrlGainConstant', 152), ('ClampCtrlGainOffset', 160),
             ('MuxGain', 168), ('MuxOffset', 176)]]
         + array('IcelGains', 'd', 184, 10) + array('IcelGainUnits', 'h', 264, 10)
         + [('IcelFilterSplit', 'B', 287), ('IcelFilterSlope0', 'd', 288), ('IcelFilterIntercept0', 'd', 296),
            ('IcelFilterSlope1', 'd', 304), ('IcelFilterIntercept1', 'd', 312)]
         + array('IcelFilterUnits0_', 'h', 320, 22) + array('IcelFilterUnits1_', 'h', 364, 22)
         + array('IcelFilterOffset', 'd', 408, 22) + array('IcelFilterGain', 'd', 584, 22)
         + [(n, 'd', o) for n, o in [
             ('VpelFilterGain', 760), ('VpelFilterOffset', 768), ('IcelZeroCorrection', 776),
             ('PClampCtrlZeroCorrection', 784), ('ClampErrorAmpGain', 792), ('ClampErrorAmpOffset', 800)]]
         + array('StimFilterGain', 'd', 808, 11) + array('StimFilterOffset', 'd', 896, 11)
         + array('StimFilterTau', 'd', 984, 11) + array('StimFilterTauUnits', 'h', 1072, 11)
         + [(n, 'd', o) for n, o in [
             ('VpelZeroCorrection', 1094), ('VcelZeroCorrection', 1102), ('Spare2Gain', 1110),
             ('Spare2Offset', 1118), ('CompCtrlGainConstant', 1126), ('CompCtrlGainOffset', 1134),
             ('VcompZeroCorrection', 1142), ('IcompZeroCorrection', 1150), ('PCompCtrlZeroCorrection', 1158)]]
         + array('IcelGainAmpOffset', 'd', 1166, 10)
         + [(n, 'd', o) for n, o in [
             ('TestDacGain', 1246), ('TestDacOffset', 1254), ('ClampCtrlTauSlope', 1262),
             ('ClampCtrlTauIntercept', 1270), ('CompCtrlTauSlope', 1278), ('CompCtrlTauIntercept', 1286)]])
DESCR = [('Marker', 's16', 0), ('SerialNumber', 's16', 16), ('Version', 'i', 32), ('Checksum', 'I', 36),
         ('Reserved1', 'i', 40), ('Reserved2', 'i', 44), ('ByteOrder', '?', 48), ('VersionLetter', 'c', 49),
         ('StimDac', 'h', 50), ('VcelAdc', 'h', 52), ('VpelAdc', 'h', 54), ('IcelAdc', 'h', 56), ('LeakDac', 'h', 58),
         ('CelShuntResistor', 'd', 60), ('IcelInputResistance', 'd', 68), ('ClampCtrlMinGain', 'd', 76),
         ('CompCtrlMinGain', 'd', 84), ('CompShuntResistor', 'd', 92), ('InputResCompFactor', 'd', 100)]
LAYOUTS = {'state': (STATE, 400, None, None), 'scale': (SCALE, 1536, 32, 36), 'descr': (DESCR, 512, 36, 48)}


def width(f):
    return int(f[1:]) if f[0] == 's' else 1 if f == 'c' else struct.calcsize(f)


def byte_sum(data, at):
    return sum(data) - sum(data[at:at + 4])


def gaps_zero(fields, data):
    covered = set()
    for _, f, o in fields:
        covered.update(range(o, o + width(f)))
    return all(b == 0 for i, b in enumerate(data) if i not in covered)


def read(kind, data, order):
    fields, size, sum_at, order_at = LAYOUTS[kind]
    assert len(data) == size, len(data)
    if order_at is not None:
        order = 'little' if data[order_at] == 1 else 'big'
    e = '<' if order == 'little' else '>'
    out = []
    for name, f, o in fields:
        if f[0] == 's':
            v = data[o:o + int(f[1:])].split(b'\0')[0].decode('latin-1')
        elif f == 'c':
            v = chr(data[o]) if data[o] else ''
        else:
            v = repr(struct.unpack_from(e + f, data, o)[0])
        out.append((name, v))
    if sum_at is not None:
        stored = struct.unpack_from(e + 'I', data, sum_at)[0]
        out.append(('SumOk', str(int(stored == byte_sum(data, sum_at)))))
    out.append(('GapsZero', str(int(gaps_zero(fields, data)))))
    return out


def sample_value(i, name, f):
    """A value of its own for every field, so a field read from or written to
    the wrong place shows."""
    if f[0] == 's':
        return (name[:3] + str(i))[:int(f[1:]) - 1]
    if f == 'c':
        return chr(ord('C') + i % 20)
    if f == '?':
        return True
    if f == 'B':
        return 1 + i % 5
    if f in ('h', 'i'):
        return 100 + 7 * i
    if f == 'I':
        return 0
    return (i + 1) * 1.25 + i / 1024


def write_big(kind, values):
    fields, size, sum_at, order_at = LAYOUTS[kind]
    data = bytearray(size)
    for i, (name, f, o) in enumerate(fields):
        v = values.get(name, sample_value(i, name, f))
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
SAMPLE_SCALE = {'Marker': 'Ke_v9', 'CalibrationDate': '01-Jan-2026', 'SerialNumber': '440123', 'InterfaceKind': 3,
                'VcelOffsetDacGain': 0.98, 'IcelGains3': 510000.0, 'IcelGainUnits3': 255, 'IcelFilterSplit': 10,
                'VpelFilterGain': 99.5, 'StimFilterTauUnits10': 4, 'VpelZeroCorrection': -0.002, 'TestDacGain': 1.01,
                'CompCtrlTauIntercept': 0.25}
SAMPLE_DESCR = {'Marker': 'EEPROM_Kelo', 'SerialNumber': '440123', 'Version': 1, 'VersionLetter': 'B'}
SAMPLES = {'state': SAMPLE_STATE, 'scale': SAMPLE_SCALE, 'descr': SAMPLE_DESCR}

if __name__ == '__main__':
    kind, path = sys.argv[1], sys.argv[2]
    if kind.startswith('big'):
        with open(path, 'wb') as f:
            f.write(write_big(kind[3:], SAMPLES[kind[3:]]))
    else:
        with open(path, 'rb') as f:
            for name, v in read(kind, f.read(), sys.argv[3] if len(sys.argv) > 3 else 'little'):
                print(name + '\t' + v)
