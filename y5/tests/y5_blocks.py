#!/usr/bin/env python3
"""Reads the amplifier's stored blocks from their byte layouts alone and
prints chosen fields, one "name<TAB>value" line each (nested names joined
by "."): the 400-byte series state block, the scale file (282-byte header +
calibration image), the C-fast file and an amplifier EEPROM's image (its
boards' calibration and C-fast blocks).

usage: y5_blocks.py state|scale|cfast|eeprom FILE
       y5_blocks.py redate FILE BOARD DATE
The second form writes DATE (at most 15 characters) as the calibration date
of board BOARD (0..3) in an amplifier EEPROM's image and the block's byte
sum anew, in the block's own byte order.
"""
import struct
import sys


def state(data):
    assert len(data) == 400, len(data)
    e = '<'
    f64 = lambda o: struct.unpack_from(e + 'd', data, o)[0]
    f32 = lambda o: struct.unpack_from(e + 'f', data, o)[0]
    i16 = lambda o: struct.unpack_from(e + 'h', data, o)[0]
    text = lambda o, n: data[o:o + n].split(b'\0')[0].decode('latin-1')
    out = {
        'StateVersion': text(0, 8),
        'RealCurrentGain': f64(8),
        'F2Frequency': f64(24),
        'CFastTau': f64(72),
        'StimDacScale': f64(96),
        'VHold': f64(112),
        'SpareReal': f64(192),
        'SerialNumber': text(200, 8),
        'Boards': i16(208),
        'ImonAdc': i16(212),
        'StimDacOffset': i16(222),
        'MaxDigitalBit': i16(224),
        'AmplKind': data[232],
        'BoardInterface': data[234],
        'BoardVersion': chr(data[235]),
        'ActiveBoard': data[236],
        'Mode': data[237],
        'GainRange': data[238],
        'VCCSlowRange': data[249],
        'unused250': data[250],
        'SelectorPosition': data[257],
        'F1Bandwidth': f64(264),
        'StimScale': f64(272),
        'Gain': data[280],
        'Filter1': data[281],
        'Mux': data[290],
        'BoardVersionClass': data[294],
        'VmonFactor': f64(336),
        'CalibDate': text(344, 16),
        'VmonOffset': f64(360),
        'EEPROMKind': data[368],
        'HasCSlow2': data[371],
        'CCStimDacScale': f64(376),
        'VmonFilterFreq': f64(392),
    }
    if data[371]:
        out.update(CSlow=f32(80), CSlow2=f32(84), GSeries=f32(88), RSeries2=f32(92))
    else:
        out.update(CSlow=f64(80), GSeries=f64(88))
    return out


def header(data, name):
    version = struct.unpack_from('<H', data, 18)[0]
    e = '>' if version > 511 else '<'
    hdr = {
        'name': data[0:18].split(b'\0')[0].decode('latin-1'),
        'version': struct.unpack_from(e + 'H', data, 18)[0],
        'headerSize': struct.unpack_from(e + 'I', data, 22)[0],
        'dataSize': struct.unpack_from(e + 'I', data, 26)[0],
        'date': data[30:42].split(b'\0')[0].decode('latin-1'),
        'checksum': struct.unpack_from(e + 'I', data, 276)[0],
    }
    assert hdr['name'] == name, hdr['name']
    body = bytearray(data)
    body[276:280] = b'\0\0\0\0'
    hdr['sumMatches'] = (sum(body) & 0xFFFFFFFF) == hdr['checksum']
    return e, hdr


def scale(data):
    e, hdr = header(data, 'YMP5-Scale')
    out = {'header': hdr, 'fileSize': len(data)}
    out.update(scale_image(data[hdr['headerSize']:hdr['headerSize'] + hdr['dataSize']], e))
    return out


def scale_image(d, e):
    f32 = lambda o: struct.unpack_from(e + 'f', d, o)[0]
    u16 = lambda o: struct.unpack_from(e + 'H', d, o)[0]
    i16 = lambda o: struct.unpack_from(e + 'h', d, o)[0]
    f32s = lambda o, n: [f32(o + 4 * i) for i in range(n)]
    text = lambda o, n: d[o:o + n].split(b'\0')[0].decode('latin-1')
    ranges = []
    for r in range(3):
        o = 24 * r
        ranges.append({'RangeSwitches': u16(o), 'ProbeResistor': u16(o + 2), 'ProbeOffsetDac': u16(o + 4),
                       'TFastDac1': u16(o + 6), 'TFastDac2': u16(o + 8), 'TSlowDac1': u16(o + 10),
                       'TSlowDac2': u16(o + 12), 'HFCompSwitches': u16(o + 14), 'HFCompDac': u16(o + 16),
                       'GainTrimDac': u16(o + 18), 'RangeGain': f32(o + 20)})

    # A linearisation table of `n` segments (32 additive, 16 multiplicative):
    # last and chosen segment, the switch codes, the DAC bounds, the
    # per-segment values and the last call's DAC and switch words.
    def lin(o, n, values):
        table = {'Last': u16(o), 'Index': u16(o + 2), 'Switches': [u16(o + 4 + 2 * i) for i in range(n)],
                 'Max': f32(o + 4 + 2 * n), 'Min': f32(o + 8 + 2 * n), values: f32s(o + 12 + 2 * n, n),
                 'DacValue': u16(o + 12 + 6 * n), 'SwitchValue': u16(o + 14 + 6 * n)}
        return table

    cslow, gseries = lin(250, 32, 'Add'), lin(458, 16, 'Factor')
    rscomp = lin(986, 16, 'Factor')
    return {
        'Range': ranges,
        'InjectionCap': f32s(72, 4),
        'CSlowRangeCap': f32s(88, 4),
        'CCRangeStimScale': f32s(104, 2),
        'F2Var0': {'Flag': d[112], 'k1': f32(114), 'k2': f32(118)},
        'F2Var1': {'Flag': d[122], 'k1': f32(124), 'k2': f32(128)},
        'CFastTaus': f32s(132, 16),
        'kCFastAmp': f32(196), 'kCSlow': f32(200), 'kGSeries': f32(204), 'kRs': f32(208), 'kRsFraction': f32(212),
        'kGLeak': f32(216), 'kStimScale': f32(220), 'bVpOffset': f32(232),
        'RsCompLin': dict(rscomp, Factor1=rscomp['Factor'][1]),
        'StimDacGain': f32(236),
        'bStimScale': f32(224), 'kVpOffset': f32(228),
        'F1Bandwidths': f32s(1374, 4),
        'F2OffsetDacImon': u16(240),
        'F2OffsetDacVmon': u16(1414),
        'MuxAmpOffset': f32(242), 'MuxAmpGain': f32(246),
        'CSlowLin': dict(cslow, Add3=cslow['Add'][3]),
        'GSeriesLin': dict(gseries, Switches0=gseries['Switches'][0], Factor2=gseries['Factor'][2]),
        'CFast1Lin': lin(570, 32, 'Add'),
        'CFast2Lin': lin(778, 32, 'Add'),
        'GLeakLin': lin(1098, 16, 'Factor'),
        'ReserveLin': lin(1210, 16, 'Factor'),
        'VCStimDacOffset': i16(1322),
        'CCStimDacOffset': [i16(1324), i16(1326), i16(1356), i16(1416)],
        'MuxAdcOffset': i16(1328),
        'BoardVersion': chr(d[1330]),
        'CalibAdBoard': d[1331],
        'SerialNumber': text(1332, 6),
        'ExternalGainFactors': f32s(1338, 3),
        'CCOffsetDac': [u16(1350), u16(1352), u16(1354), u16(1392)],
        'ExternalZeroOffsets': f32s(1358, 3),
        'F2CalibKind': d[1390],
        'VrefX2Calibrated': d[1391],
        'VmonGain': f32(1370),
        'VmonOffset': f32(1394),
        'dateBytes': text(1398, 16),
        'Tag': text(1418, 16),
        'RefGainTrimDac': i16(1434),
        'tailZero': all(b == 0 for b in d[1436:]),
    }


def cfast(data):
    e, hdr = header(data, 'YMP5-CFast')
    out = {'header': hdr, 'fileSize': len(data)}
    out.update(cfast_values(data[hdr['headerSize']:hdr['headerSize'] + hdr['dataSize']], e))
    return out


def cfast_values(d, e):
    values = struct.unpack_from(e + '%df' % (len(d) // 4), d, 0)
    out = {'count': len(values), 'first': values[0], 'last': values[-1], 'value': list(values)}
    if len(values) == 2307:
        # Three sections of 769 words: the sample interval, then three blocks
        # of 16 entries (one per C-fast time constant) of 16 points.
        sections = []
        for q in range(3):
            s = values[769 * q:769 * (q + 1)]
            blocks = [[s[1 + 256 * b + 16 * t:1 + 256 * b + 16 * (t + 1)] for t in range(16)] for b in range(3)]
            sections.append({'interval': s[0],
                             'shortCopies': all(b[0] == b[2] and b[1] == b[2] for b in blocks),
                             'nonZero': sum(1 for b in blocks for t in b[2:] if any(x != 0 for x in t))})
        out['section'] = sections
    return out


# The amplifier EEPROM of a rack: 256-byte pages, a version page ("EEPROM_Ymp",
# the version text from byte 16), and per board (0..3) a 4096-byte calibration
# block from page 56 x board + 4 and a 10240-byte C-fast block from page
# 56 x board + 20. A block: its ID text (16 bytes), the byte sum of the whole
# block counted with the sum's own 4 bytes as zero (at 16, in the writer's
# byte order), the writer's byte-order flag (at 20: 1 little-endian), and
# from byte 32 the calibration image or 2307 C-fast values. A block whose
# ID is not there is left out.
SCALE_BLOCK, CFAST_BLOCK, CFAST_VALUES, PAGE = 4096, 10240, 2307, 256


def eeprom_block(data, page, length, ident):
    block = data[page * PAGE:page * PAGE + length]
    if len(block) < length or block[0:16].split(b'\0')[0] != ident:
        return None
    e = '<' if block[20] == 1 else '>'
    total = sum(block) - sum(block[16:20])
    return e, {'sumMatches': int((total & 0xFFFFFFFF) == struct.unpack_from(e + 'I', block, 16)[0])}, block[32:]


def eeprom(data):
    out = {'marker': data[0:10].decode('latin-1'), 'version': data[16:48].split(b'\0')[0].decode('latin-1')}
    for board in range(4):
        found = eeprom_block(data, 56 * board + 4, SCALE_BLOCK, b'YmpScaleID')
        if found:
            e, hdr, image = found
            out['scale%d' % board] = dict(hdr, **scale_image(image, e))
        found = eeprom_block(data, 56 * board + 20, CFAST_BLOCK, b'YmpCFastID')
        if found:
            e, hdr, values = found
            out['cfast%d' % board] = dict(hdr, **cfast_values(values[:4 * CFAST_VALUES], e))
    return out


def redate(path, board, date):
    data = bytearray(open(path, 'rb').read())
    start = (56 * board + 4) * PAGE
    block = data[start:start + SCALE_BLOCK]
    assert len(block) == SCALE_BLOCK and block[0:16].split(b'\0')[0] == b'YmpScaleID', 'no scale block'
    e = '<' if block[20] == 1 else '>'
    text = date.encode('latin-1')[:15]
    block[32 + 1398:32 + 1414] = text + b'\0' * (16 - len(text))
    block[16:20] = b'\0\0\0\0'
    struct.pack_into(e + 'I', block, 16, sum(block) & 0xFFFFFFFF)
    data[start:start + SCALE_BLOCK] = block
    open(path, 'wb').write(bytes(data))


def main():
    kind, path = sys.argv[1], sys.argv[2]
    if kind == 'redate':
        redate(path, int(sys.argv[3]), sys.argv[4])
        return
    data = open(path, 'rb').read()
    for name, value in flatten({'state': state, 'scale': scale, 'cfast': cfast, 'eeprom': eeprom}[kind](data)):
        print('%s\t%s' % (name, repr(value) if isinstance(value, float) else value))


def flatten(value, prefix=''):
    if isinstance(value, dict):
        for k, v in value.items():
            yield from flatten(v, prefix + k + '.')
    elif isinstance(value, list):
        for i, v in enumerate(value):
            yield from flatten(v, prefix + str(i) + '.')
    else:
        yield prefix[:-1], int(value) if isinstance(value, bool) else value


if __name__ == '__main__':
    main()
