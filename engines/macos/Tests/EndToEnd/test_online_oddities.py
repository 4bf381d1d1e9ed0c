"""The engine with servers that violate HTTP, and with unusual valid answers, over TLS.

Each run has one result and leaves no temporary files, and Applications has only the expected bytes.
"""

import json

import pytest

import hostile_cdn
from online_machine import FOLDER, META, MIRROR, NAMES, PACKAGE, Stage

OK = "HTTP/1.1 200 OK\r\n"


# Heads of the image's response. SIZE stands for the size of the image.

TAKEN = {
    "an_older_http": ["HTTP/1.0 200 OK\r\n\r\n"],
    "a_status_after_two_blanks": ["HTTP/1.1  200 OK\r\nContent-Length: SIZE\r\n\r\n"],
    "a_field_like_a_status_line": [OK, "HTTP/1.1 100:x\r\nContent-Length: SIZE\r\n\r\n"],
    "lines_without_carriage_return": ["HTTP/1.1 200 OK\nContent-Length: SIZE\n\n"],
    "one_length_said_twice": [OK, "Content-Length: SIZE\r\ncontent-length: SIZE\r\n\r\n"],
    "interim_answers_before": [["HTTP/1.1 103 Early Hints\r\nLink: </a>\r\n\r\n", 20], OK, "Content-Length: SIZE\r\n\r\n"],
    "a_length_beyond_all_numbers": [OK, "Content-Length: 99999999999999999999\r\nConnection: close\r\n\r\n"],
    "a_name_for_a_coding_that_was_not_applied": [OK, "Content-Encoding: x-kelo\r\nContent-Length: SIZE\r\n\r\n"],
    "another_success": ["HTTP/1.1 203 Non-Authoritative\r\nContent-Length: SIZE\r\n\r\n"],
}

REFUSED = {
    "two_lengths": [OK, "Content-Length: SIZE\r\nContent-Length: 5\r\n\r\n"],
    "two_lengths_the_true_one_last": [OK, "Content-Length: 5\r\nContent-Length: SIZE\r\n\r\n"],
    "a_length_below_zero": [OK, "Content-Length: -1\r\n\r\n"],
    "a_flood_of_fields": [OK, ["X-Flood: " + "x" * 90 + "\r\n", 5_000], "Content-Length: SIZE\r\n\r\n"],
    "one_endless_field": [OK, "X-Flood: ", ["x" * 1000, 500], "\r\nContent-Length: SIZE\r\n\r\n"],
    "fields_without_end": [OK, ["X-Flood: 1\r\n", 200_000]],
    "interim_answers_without_end": [["HTTP/1.1 103 Early Hints\r\nLink: </a>\r\n\r\n", 50_000]],
    "not_modified": ["HTTP/1.1 304 Not Modified\r\n\r\n"],
    "a_redirect_to_nowhere": ["HTTP/1.1 302 Found\r\nContent-Length: 0\r\n\r\n"],
    "an_error_after_two_blanks": ["HTTP/1.1  404 Not Found\r\nContent-Length: SIZE\r\n\r\n"],
    "an_error_with_a_field_like_a_success": ["HTTP/1.1 503 Busy\r\nHTTP/1.1 200 OK:\r\nContent-Length: SIZE\r\n\r\n"],
    "a_switch_of_protocols": ["HTTP/1.1 101 Switching Protocols\r\n\r\n"],
    "a_status_beyond_all": ["HTTP/1.1 999 Oh\r\nContent-Length: SIZE\r\n\r\n"],
}


def head(stage, pieces):
    size = str(len(stage.workshop.image))
    return [piece.replace("SIZE", size) if isinstance(piece, str) else piece for piece in pieces]


@pytest.mark.parametrize("name", TAKEN)
def test_takes_an_image_behind(stage, name):
    stage.package(stage.image(head=head(stage, TAKEN[name])))
    stage.installs()
    assert len(stage.transfers) == 1


@pytest.mark.parametrize("name", REFUSED)
def test_refuses_an_image_behind(stage, name):
    stage.package(stage.image(head=head(stage, REFUSED[name])))
    stage.fails_with("DOWNLOAD_FAILED")
    assert len(stage.transfers) == 1


@pytest.mark.parametrize("answer", [{"status": 204, "text": ""}, {"text": ""}, {"status": 205, "text": ""}],
                         ids=["no_content", "empty", "reset_content"])
def test_refuses_an_image_without_bytes(stage, answer):
    stage.package(answer)
    stage.fails_with("VERIFY_FAILED")


def test_decodes_metadata_and_an_image_that_are_stored_compressed(stage):
    stage.cdn.on(META, {**stage.workshop.meta(), "encoding": "gzip"})
    stage.package(stage.image(encoding="gzip"))
    stage.installs()


def test_refuses_an_image_in_a_coding_that_was_not_applied(stage):
    stage.package(stage.image(headers={"Content-Encoding": "gzip"}))
    stage.fails_with("DOWNLOAD_FAILED")


def test_tries_again_after_a_chunk_that_is_none(stage):
    stage.package({"head": [OK, "Transfer-Encoding: chunked\r\n\r\n"], "text": "5\r\nhello\r\nzz\r\nhello\r\n"},
                  stage.image())
    stage.installs()
    assert len(stage.transfers) == 2


def test_never_takes_parts_in_an_envelope_for_the_rest(stage):
    size = len(stage.workshop.image)
    half = size // 2
    stage.package(stage.image(closeAt=half),
                  stage.image(ranges="always", headers={"Content-Type": "Multipart/ByteRanges; boundary=x"}), stage.image())
    stage.installs()
    assert [record["from"] for record in stage.transfers] == [None, half, None]


def test_starts_over_no_more_than_once(stage):
    half = len(stage.workshop.image) // 2
    stage.package(stage.image(closeAt=half), stage.image(ranges="wrongStart", unasked=True))
    stage.fails_with("DOWNLOAD_FAILED")
    assert [record["from"] for record in stage.transfers] == [None, half, None]


# Connections.

@pytest.mark.parametrize("kind", ["hangUp", "plain"])
def test_fails_when_the_handshake_does(online_workshop, tmp_path, kind):
    with hostile_cdn.HostileCDN(tmp_path / "cdn", NAMES, {"mirror.kelo.example": kind}) as cdn:
        stage = Stage(online_workshop, tmp_path, cdn)
        stage.meta(alternateDownloadUrl=f"https://mirror.kelo.example{MIRROR}")
        stage.package({"status": 503, "text": "busy"})
        stage.fails_with("DOWNLOAD_FAILED")
        assert cdn.requests_for(MIRROR) == []


# Redirects of the package and of the metadata.

FOLLOWED = {
    "a_user": "https://someone:secret@mirror.kelo.example{}",
    "a_port": "https://mirror.kelo.example:8443{}",
    "capitals": "HTTPS://MIRROR.Kelo.Example{}",
    "a_point_at_the_end": "https://mirror.kelo.example.{}",
    "no_scheme": "//mirror.kelo.example{}",
    "a_fragment": "https://mirror.kelo.example{}#part",
    "a_detour": "https://mirror.kelo.example/x/../.{}",
}
NOT_FOLLOWED = {
    "an_address": "https://127.0.0.1{}",
    "an_address_in_version_six": "https://[::1]{}",
    "an_address_as_a_number": "https://2130706433{}",
    "a_look_alike_in_another_alphabet": "https://xn--klo-kna.example{}",
    "a_trusted_user": "https://cdn.kelo.example:443@evil.example{}",
    "a_trusted_name_in_the_path": "https://evil.example/cdn.kelo.example{}",
    "another_scheme": "ftp://mirror.kelo.example{}",
    "a_file": "file:///etc/passwd",
    "a_name_below_a_foreign_one": "https://kelo.example.evil.example{}",
}


@pytest.mark.parametrize("name", FOLLOWED)
def test_follows_a_redirect_with(stage, name):
    stage.cdn.on(META, {"location": FOLLOWED[name].format("/m.json")})
    stage.cdn.on(PACKAGE, {"location": FOLLOWED[name].format(MIRROR)})
    stage.cdn.on("/m.json", stage.workshop.meta())
    stage.cdn.on(MIRROR, stage.image())
    stage.installs()


@pytest.mark.parametrize("name", NOT_FOLLOWED)
def test_follows_no_redirect_of_the_package_to(stage, name):
    stage.package({"location": NOT_FOLLOWED[name].format(MIRROR)})
    stage.cdn.on(MIRROR, stage.image())
    stage.fails_with("UNTRUSTED_SOURCE")
    assert stage.cdn.requests_for(MIRROR) == []


@pytest.mark.parametrize("name", NOT_FOLLOWED)
def test_follows_no_redirect_of_the_metadata_to(stage, name):
    stage.cdn.on(META, {"location": NOT_FOLLOWED[name].format("/m.json")})
    stage.cdn.on("/m.json", stage.workshop.meta())
    stage.fails_with("UNTRUSTED_SOURCE")
    assert stage.transfers == []


def test_refuses_the_second_of_two_redirects(stage):
    stage.cdn.on(META, {"location": "https://mirror.kelo.example/m.json", "status": 301})
    stage.cdn.on("/m.json", {"location": "https://evil.example/m.json"})
    stage.fails_with("UNTRUSTED_SOURCE")


def test_follows_a_chain_of_relative_redirects(stage):
    stage.package({"location": "../x/one", "status": 301})
    stage.cdn.on(FOLDER.rsplit("/", 1)[0] + "/x/one", {"location": "two?a=b", "status": 307})
    stage.cdn.on(FOLDER.rsplit("/", 1)[0] + "/x/two?a=b", {"location": f"//mirror.kelo.example{MIRROR}", "status": 308})
    stage.cdn.on(MIRROR, stage.image())
    stage.installs()


@pytest.mark.parametrize("place", ["https://mirror.kel\u00f6.example/x.dmg", "https://[", "data:,x",
                                   "https://mirror.kelo.example:99999/x.dmg", "https://a@b@mirror.kelo.example/x.dmg"])
def test_refuses_a_redirect_to_what_is_no_address(stage, place):
    stage.package({"location": place})
    stage.fails_with("UNTRUSTED_SOURCE")
    assert "refusing a redirect to 'unknown'" in stage.machine.log
    stage.cdn.on(META, {"location": place})
    stage.fails_with("UNTRUSTED_SOURCE")


# Metadata.

def changed(stage, **changes):
    return json.loads(stage.workshop.meta()["text"]) | changes


def test_reads_metadata_behind_a_byte_order_mark(stage):
    stage.cdn.on(META, {"text": "\ufeff" + stage.workshop.meta()["text"]})
    stage.installs()


def test_takes_the_last_of_two_keys(stage):
    stage.cdn.on(META, {"text": '{"checksum": "00", ' + stage.workshop.meta()["text"][1:]})
    stage.installs()


@pytest.mark.parametrize("size", [0, -4, "12", 1.5, 10**30, None], ids=str)
def test_does_without_a_size_that_is_none(stage, size):
    stage.cdn.on(META, {"text": json.dumps(changed(stage, size=size))})
    stage.installs()
    assert "(unknown bytes)" in stage.machine.log


def test_does_without_fields_of_the_wrong_type(stage):
    stage.cdn.on(META, {"text": json.dumps(changed(stage, version=2.1, product=[], alternateDownloadUrl={"a": 1}))})
    stage.installs()


@pytest.mark.parametrize("name, answer", {
    "bytes_that_are_no_text": {"head": [OK, "Content-Length: 16\r\n\r\n"], "text": '{"version":"\udcff"}'},
    "no_content": {"status": 204, "text": ""},
    "not_modified": {"status": 304, "text": ""},
    "sixteen_bits_a_letter": {"sixteen": True},
    "a_tower_of_lists": {"text": '{"x": ' + "[" * 200_000 + "]" * 200_000 + "}"},
    "two_lengths": {"head": [OK, "Content-Length: 5\r\nContent-Length: 6\r\n\r\n"], "text": "{}"},
    "a_head_without_end": {"head": [OK, ["X: 1\r\n", 200_000]]},
    "a_body_without_end": {"bytes": 20 << 20},
    "an_announced_body_that_never_comes_whole": {"text": "{}", "length": 2000, "closeAt": 2},
    "an_image": {"image": True},
}.items(), ids=lambda value: value if isinstance(value, str) else "")
def test_takes_for_a_network_problem(stage, name, answer):
    file = stage.folder / "body"
    text = stage.workshop.meta()["text"]
    if answer.get("sixteen"):
        file.write_bytes(text.encode("utf-16"))
        answer = {"file": str(file)}
    if answer.get("image"):
        answer = stage.image()
    if "\udcff" in answer.get("text", ""):
        file.write_bytes(answer["text"].encode("utf-8", "surrogateescape"))
        answer = {"file": str(file)}
    stage.cdn.on(META, answer)
    stage.fails_with("NETWORK_UNAVAILABLE")
    assert stage.transfers == []
