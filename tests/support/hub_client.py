"""A till that speaks to the hub as the existing hub's Python client does:
POST /hub/v1/<function in lower case>, the fields form-encoded with
numero_caixa, a reply {"funcao", "retorno"} with HTTP 200, anything else an
error. Usage: hub_client.py URL NUMERO_CAIXA FUNCTION [FIELD=VALUE|FIELD=@FILE ...]
Prints the reply's retorno; exits 3 on any status other than 200."""
import json
import sys
import urllib.error
import urllib.parse
import urllib.request


def call(url, numero_caixa, function, fields):
    data = dict(numero_caixa=numero_caixa, **fields)
    request = urllib.request.Request(
        url + "/hub/v1/" + function,
        data=urllib.parse.urlencode(data).encode("utf-8"),
        headers={"Content-Type": "application/x-www-form-urlencoded"})
    try:
        with urllib.request.urlopen(request, timeout=60) as response:
            content = json.loads(response.read().decode("utf-8"))
    except urllib.error.HTTPError as e:
        print("HTTP %d %s" % (e.code, e.read().decode("utf-8")))
        sys.exit(3)
    assert content["funcao"].lower() == function, content
    return content["retorno"]


def main():
    url, caixa, function = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    fields = {}
    for arg in sys.argv[4:]:
        name, value = arg.split("=", 1)
        if value.startswith("@"):
            with open(value[1:], encoding="utf-8") as f:
                value = f.read()
        fields[name] = value
    print(call(url, caixa, function, fields))


if __name__ == "__main__":
    main()
