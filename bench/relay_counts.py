#!/usr/bin/env python3
"""Win32 calls per call of a program under test, from two Wine relay traces.

The traces list only the calls that the module under test makes (Wine's
RelayFromInclude); the first covers a warm-up run, the second the same run
with CALLS more calls. Each call is counted under its purpose: a handle or a
path tells the port from the logs and SAT.ini.

  relay_counts.py BASE_TRACE MORE_TRACE CALLS
"""
import re
import sys
from collections import Counter

CALL = re.compile(r'^[0-9a-f]+:Call ([A-Za-z0-9_]+)\.([A-Za-z0-9_]+)\((.*)\) ret=')
RET = re.compile(r'^[0-9a-f]+:Ret  ([A-Za-z0-9_]+)\.([A-Za-z0-9_]+)\(\) retval=([0-9a-f]+)')
PATH = re.compile(r'"((?:[^"\\]|\\.)*)"')

# The C library's memory, string and heap work: not a call into the system.
C_RUNTIME = {'strlen', 'memcpy', 'memset', 'memchr', 'memcmp', 'memmove', 'strchr', 'strcmp', 'strstr',
             'strtol', 'strncmp', 'strrchr', 'malloc', 'free', 'calloc', 'realloc', '_errno', 'strcpy',
             'strncpy', 'toupper', 'tolower', 'isdigit', 'isspace', 'abort', '_initterm', 'atexit',
             'vsnprintf', '_vsnprintf', '__mingw_vsnprintf'}
BY_NAME = {
    'discovery': ('SetupDi', 'Reg', 'CharUpper'),
    'lock': ('CreateMutex', 'OpenMutex', 'WaitForSingleObject', 'ReleaseMutex'),
    'clock': ('QueryPerformance', 'GetSystemTime', 'GetLocalTime', 'GetTickCount', '_localtime', '_time',
              'Sleep', 'timeBeginPeriod', 'timeEndPeriod', 'CreateWaitableTimer', 'SetWaitableTimer'),
    'thread-local': ('TlsGetValue', 'TlsSetValue', 'TlsAlloc', 'GetLastError', 'SetLastError'),
    'port': ('SetComm', 'GetComm', 'BuildCommDCB', 'SetupComm', 'EscapeCommFunction', 'ClearCommError',
             'PurgeComm', 'FlushFileBuffers'),
    'logs': ('FindFirstFile', 'FindNextFile', 'FindClose', 'MoveFile', 'CreateDirectory', 'fputc', 'fputs',
             'fwrite', 'fprintf', 'vfprintf', 'fflush', 'ftell', 'fclose', '_fdopen', '_write', '_close',
             '__iob_func', '_lock', '_unlock', '_get_osfhandle', '_open_osfhandle', '_lseek', '_filelength',
             'DeleteFile'),
}


def purpose_of_path(path):
    if 'COM' in path.upper() and ('\\\\?\\' in path or '\\\\.\\' in path or path.upper().startswith('COM')):
        return 'port'
    return 'SAT.ini' if path.lower().endswith('sat.ini') else 'logs'


def count(trace):
    counts = Counter()
    handles = {}
    pending = None
    with open(trace, errors='replace') as f:
        for line in f:
            m = CALL.match(line)
            if m:
                module, name, args = m.groups()
                if name in C_RUNTIME:
                    counts['C runtime'] += 1
                    continue
                path = PATH.search(args)
                first = args.split(',')[0].strip()
                purpose = None
                if path and name in ('CreateFileA', 'CreateFileW', '_stat64', '_stat', 'GetFileAttributesA',
                                     'GetFileAttributesExA', '_access', '_open', '_sopen'):
                    purpose = purpose_of_path(path.group(1).replace('\\\\', '\\'))
                elif first.lstrip('0') in handles:
                    purpose = handles[first.lstrip('0')]
                if purpose is None:
                    purpose = next((p for p, prefixes in BY_NAME.items() if name.startswith(prefixes)), 'other')
                counts[purpose] += 1
                pending = (name, purpose) if name in ('CreateFileA', 'CreateMutexA') else None
                continue
            r = RET.match(line)
            if r and pending and r.group(2) == pending[0]:
                handles[r.group(3).lstrip('0')] = 'lock' if pending[0] == 'CreateMutexA' else pending[1]
                pending = None
    return counts


def main():
    base, more, calls = count(sys.argv[1]), count(sys.argv[2]), int(sys.argv[3])
    order = ['discovery', 'port', 'logs', 'SAT.ini', 'lock', 'clock', 'thread-local', 'other']
    per = {p: (more[p] - base[p]) / calls for p in order + ['C runtime']}
    total = sum(per[p] for p in order)
    parts = ' '.join(f'{p} {per[p]:.0f}' for p in order if per[p] >= 0.5)
    print(f'{total:.0f} Win32 calls ({parts}); C runtime {per["C runtime"]:.0f}')


if __name__ == '__main__':
    main()
