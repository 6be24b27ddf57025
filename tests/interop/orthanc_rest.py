"""Speaks to an Orthanc archive through its REST interface: orthanc_rest.py URL COMMAND [ARGS].

orthanc_rest.py URL wait                   waits until /system answers, and prints the answer
orthanc_rest.py URL upload FILE            stores the file, and prints Orthanc's ID of it
orthanc_rest.py URL copy FILE OUT          writes Orthanc's copy of the instance of FILE into OUT
orthanc_rest.py URL store MODALITY FILE    has Orthanc send its copy of the instance of FILE to the
                                           modality
orthanc_rest.py URL echo MODALITY          has Orthanc send a C-ECHO to the modality

A failure prints what Orthanc said and exits 1.
"""

import json
import sys
import time
import urllib.error
import urllib.request

import pydicom

PATIENCE = 30  # seconds


def call(url, path, body=None):
    request = urllib.request.Request(url + path, data=body, method="GET" if body is None else "POST")
    with urllib.request.urlopen(request, timeout=PATIENCE) as answer:
        return answer.read()


def wait(url):
    end = time.monotonic() + PATIENCE
    while True:
        try:
            return json.loads(call(url, "/system"))
        except (urllib.error.URLError, ConnectionError):
            if time.monotonic() > end:
                raise
            time.sleep(0.05)


def upload(url, path):
    with open(path, "rb") as file:
        return json.loads(call(url, "/instances", file.read()))["ID"]


def instance(url, path):
    """Orthanc's ID of the instance that has the SOP Instance UID of the file."""
    uid = pydicom.dcmread(path, stop_before_pixels=True).SOPInstanceUID
    found = json.loads(call(url, "/tools/lookup", uid.encode()))
    ids = [one["ID"] for one in found if one["Type"] == "Instance"]
    if len(ids) != 1:
        sys.exit(f"{len(ids)} instances have the UID {uid}")
    return ids[0]


def copy(url, path, out):
    with open(out, "wb") as stored:
        stored.write(call(url, f"/instances/{instance(url, path)}/file"))


def store(url, modality, path):
    body = json.dumps({"Resources": [instance(url, path)], "Synchronous": True}).encode()
    answer = json.loads(call(url, f"/modalities/{modality}/store", body))
    if answer.get("FailedInstancesCount", 0) or answer.get("InstancesCount") != 1:
        sys.exit(f"the store did not succeed: {answer}")
    return answer


def echo(url, modality):
    return call(url, f"/modalities/{modality}/echo", b"{}").decode()


if __name__ == "__main__":
    COMMANDS = {"wait": wait, "upload": upload, "copy": copy, "store": store, "echo": echo}
    try:
        result = COMMANDS[sys.argv[2]](sys.argv[1], *sys.argv[3:])
    except urllib.error.HTTPError as error:
        sys.exit(f"{error.url}: {error.code} {error.reason}\n{error.read().decode(errors='replace')}")
    if result is not None:
        print(result if isinstance(result, str) else json.dumps(result))
