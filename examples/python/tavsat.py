"""The SAT driver library from Python, through ctypes.

Every function returns the library's text, which stays valid only until the
calling thread's next call: ctypes copies a c_char_p result into bytes at
once, and reply() decodes it. Devices send UTF-8; some send their message
texts in Windows-1252, which reply() takes when the text is not UTF-8.
"""
import ctypes
import ctypes.util
import os

_INT, _TEXT = ctypes.c_int, ctypes.c_char_p

# Each function's parameters, in order.
SIGNATURES = {
    "AtivarSAT": (_INT, _INT, _TEXT, _TEXT, _INT),
    "ComunicarCertificadoICPBRASIL": (_INT, _TEXT, _TEXT),
    "EnviarDadosVenda": (_INT, _TEXT, _TEXT),
    "CancelarUltimaVenda": (_INT, _TEXT, _TEXT, _TEXT),
    "ConsultarSAT": (_INT,),
    "TesteFimAFim": (_INT, _TEXT, _TEXT),
    "ConsultarStatusOperacional": (_INT, _TEXT),
    "ConsultarNumeroSessao": (_INT, _TEXT, _INT),
    "ConfigurarInterfaceDeRede": (_INT, _TEXT, _TEXT),
    "AssociarAssinatura": (_INT, _TEXT, _TEXT, _TEXT),
    "AtualizarSoftwareSAT": (_INT, _TEXT),
    "ExtrairLogs": (_INT, _TEXT),
    "BloquearSAT": (_INT, _TEXT),
    "DesbloquearSAT": (_INT, _TEXT),
    "TrocarCodigoDeAtivacao": (_INT, _TEXT, _INT, _TEXT, _TEXT),
    "ConsultarUltimaSessaoFiscal": (_INT, _TEXT),
    "VersaoDllTavSAT": (),
}


def load(path=None):
    """The library, from path, $TAVSAT_LIBRARY, or the system's search."""
    path = path or os.environ.get("TAVSAT_LIBRARY") or ctypes.util.find_library("tavsat") or "libtavsat.so.2"
    lib = ctypes.CDLL(path)
    for name, args in SIGNATURES.items():
        fn = getattr(lib, name)
        fn.argtypes = list(args)
        fn.restype = _TEXT
    return lib


def text(value):
    """A str argument as the library takes it: UTF-8 bytes."""
    return value.encode("utf-8") if isinstance(value, str) else value


def reply(raw):
    """A returned text as str."""
    try:
        return raw.decode("utf-8")
    except UnicodeDecodeError:
        return raw.decode("cp1252")


def fields(raw):
    return reply(raw).split("|")
