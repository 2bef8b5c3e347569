#!/usr/bin/env bash
# Writes the starting corpus of every fuzz target: a few small inputs each, under <out>/<target>/.
# Usage: tests/fuzz/seeds.sh <out folder>
set -euo pipefail
out=$(realpath -m "${1:?usage: seeds.sh <out folder>}")
rm -rf "$out"
mkdir -p "$out"
seed() {  # target, file name, the bytes as a printf format, its arguments
  mkdir -p "$out/$1"
  printf "$3" "${@:4}" >"$out/$1/$2"
}

# bridge_call_fuzz: bodies of zel://localhost/call
seed bridge_call_fuzz object '{"op":"echo","args":["a",1,-2.5e3,true,null,{"k":[]}]}'
seed bridge_call_fuzz array '["echo",["\\u00e9\\ud83d\\ude00",""]]'
seed bridge_call_fuzz own-op '{"args":[],"op":"getTempPath","x":{"y":[1,2]}}'
seed bridge_call_fuzz log '["jsLog",["warn","[object Promise]"]]'
seed bridge_call_fuzz bad '{"op":"echo","args":[1,],"op":2}\n'

# proxy_head_fuzz: request heads at a configurator listener (port 8080), a body behind some
seed proxy_head_fuzz get 'GET /index.html?a=1 HTTP/1.1\r\nHost: 127.0.0.1:8080\r\nAccept: text/html\r\nCookie: s=1; t=2\r\n\r\n'
seed proxy_head_fuzz post 'POST /api/x HTTP/1.1\r\nHost: localhost:8080\r\nContent-Type: application/json\r\nContent-Length: 7\r\nOrigin: http://127.0.0.1:8080\r\n\r\n{"a":1}'
seed proxy_head_fuzz poll '\r\nGET /_blazor?id=x HTTP/1.0\nHost: 127.0.0.1:8080\nX-Requested-With: y\n\n'
seed proxy_head_fuzz refused 'PUT /x HTTP/1.1\r\nHost: 127.0.0.1:8080\r\nTransfer-Encoding: chunked\r\nSec-Fetch-Site: cross-site\r\n\r\n'
seed proxy_head_fuzz sandboxed 'POST /f HTTP/1.1\r\nHost: 127.0.0.1:8080\r\nOrigin: null\r\nSec-Fetch-Site: cross-site\r\nReferer: http://localhost:8081/x\r\nContent-Length: 3\r\n\r\na=1'

# board_answer_fuzz: byte 0 the form (see the target), then the answer or the runner's replies
seed board_answer_fuzz inline '\000\000HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 5\r\n\r\nhello'
seed board_answer_fuzz redirect '\002\000HTTP/1.1 100 Continue\r\n\r\nHTTP/1.0 302 Found\r\nLocation: http://board.example:80/login?x=1#top\r\nSet-Cookie: id=1; Secure; Domain=board.example; Path=/\r\n\r\n'
seed board_answer_fuzz head '\004\034'
packed=$(printf 'HTTP/1.1 204 No Content\r\nX-A: b\r\n\r\n' | gzip -1 -n | base64 -w0)
seed board_answer_fuzz replies-inline '\001D:0:%s\n' "$packed"
seed board_answer_fuzz replies-staged '\011S:+0:%s\n%s\n!\n' "$(printf 'HTTP/1.1 204 No Content\r\nX-A: b\r\n\r\n' | gzip -1 -n | wc -c)" "$packed"

# discovery_answer_fuzz: datagrams answering the probe
seed discovery_answer_fuzz full 'zel-kore-wa-desu|Box|SER1|Hall'
seed discovery_answer_fuzz short ' zel-kore-wa-desu|Box\r\n'
seed discovery_answer_fuzz bars 'zel-kore-wa-desu|||Name|with|bars|\303\251\377'

# registry_fuzz: answers of the cloud registry
seed registry_fuzz two '{"devices":[{"ip":"192.0.2.1","license":"L1"},{"ip":"host.example","license":"\\u00e9","x":1}],"more":true}'
seed registry_fuzz empty '{"devices":[]}'
seed registry_fuzz duplicate '{"devices":[{"ip":"a","ip":"b","license":"L"}]}'

# project_file_fuzz: small project files (SQLite, 512-byte pages)
mkdir -p "$out/project_file_fuzz"
sqlite3 "$out/project_file_fuzz/project.zel" <<'SQL'
PRAGMA page_size = 512;
CREATE TABLE IF NOT EXISTS 'zel_project' ('type' text,'info'  TEXT,'data'  blob );
INSERT INTO zel_project VALUES ('objects', '{"name":"house","floors":[1,2]}', NULL);
INSERT INTO zel_project VALUES ('image', '/project/assets/img/a.png', X'89504E470D0A1A0A');
INSERT INTO zel_project VALUES ('image', '/project/assets/icons/halvec/i.svg', X'3C7376672F3E');
INSERT INTO zel_project VALUES ('image', '/project/assets/../../outside.bin', X'00');
INSERT INTO zel_project VALUES ('image', 'project/assets/img2.png', X'01');
INSERT INTO zel_project VALUES ('image', '/project/assets/empty', NULL);
INSERT INTO zel_project VALUES ('other', NULL, NULL);
VACUUM;
SQL
sqlite3 "$out/project_file_fuzz/no-objects.zel" <<'SQL'
PRAGMA page_size = 512;
CREATE TABLE zel_project (type text, info TEXT, data blob);
INSERT INTO zel_project VALUES ('Objects', 1, X'00');
VACUUM;
SQL

# ets_archive_fuzz: small ZIP archives (a stored and a deflated entry, a byte-order mark, a non-ASCII name)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/a/P-0001"
printf '\357\273\277<KNX><Project Id="P-0001"/></KNX>' >"$tmp/a/project.xml"
printf '<Installations><Installation Name="x"/><Installation Name="x"/></Installations>' >"$tmp/a/P-0001/0.xml"
printf 'caf\303\251' >"$tmp/a/"$'caf\303\251.txt'
touch -d 2020-01-01T00:00:00Z "$tmp/a/project.xml" "$tmp/a/P-0001/0.xml" "$tmp/a/P-0001" "$tmp/a/caf"*
mkdir -p "$out/ets_archive_fuzz"
(cd "$tmp/a" && zip -q -X -9 "$out/ets_archive_fuzz/project.knxproj" project.xml P-0001/0.xml caf*.txt)
(cd "$tmp/a" && zip -q -X -0 "$out/ets_archive_fuzz/stored.knxproj" project.xml)

# codec_fuzz: Base64, hex and gzip texts
seed codec_fuzz base64 'aGVsbG8gd29ybGQ='
seed codec_fuzz base64-pad 'YQ=='
seed codec_fuzz hex '00ff10Ab'
seed codec_fuzz gzip '%s' "$(printf 'hello hello hello' | gzip -1 -n | base64 -w0)"
printf 'zipped text' | gzip -1 -n >"$out/codec_fuzz/gzip-raw"

# transfer_reply_fuzz: byte 0 bit 0 set for a Binary reply, then the reply
seed transfer_reply_fuzz chunk '\000{"err":"0","wrotebytes":"524288","info":"ok"}'
seed transfer_reply_fuzz refused '\001{"err":"2","info":"disk \\"full\\""}'
seed transfer_reply_fuzz shell '\000{"err":"0","info":"5\\nmd5 abc"}'
seed transfer_reply_fuzz piece '\000%s' "$(printf 'piece of the database' | gzip -1 -n | base64 -w0)"

# launch_fuzz: a later launch's hand-off, or launch arguments one per line
seed launch_fuzz handoff '{"args":["halvec-manager","-x","file:///tmp/a%%20b.zel"],"cwd":"/tmp"}'
seed launch_fuzz relative '{"args":["halvec-manager","house.zel"],"cwd":"."}'
seed launch_fuzz lines 'file:house.zel\n--flag\nfolder.zel\nfile://localhost/etc/passwd'

# image_fuzz: image headers, and the page's image data
mkdir -p "$out/image_fuzz"
printf '\211PNG\r\n\032\n\000\000\000\rIHDR\000\000\001\000\000\000\000\200\010\006\000\000\000' >"$out/image_fuzz/png"
printf 'GIF89a\020\000\040\000\000\000\000' >"$out/image_fuzz/gif"
printf '\377\330\377\300\000\021\010\000\020\000\040\003\001\042\000' >"$out/image_fuzz/jpeg"
seed image_fuzz data-url 'data:image/png;base64,iVBORw0KGgo='
seed image_fuzz rgba '2,1,255,0,0,255,0,255,0,128'

# command_args_fuzz: a command's arguments as the page sends them
seed command_args_fuzz connect '{"ip":"127.0.0.1","port":18000,"user":"admin","password":"x"}'
seed command_args_fuzz numbers '{"port":65536,"timeoutMs":1.5,"value":-1,"title":null}'
seed command_args_fuzz channel '{"onProgress":{"__channel__":3},"path":"/tmp/x.zel"}'

# large_frame_fuzz: a header, two length bytes, the payload's pattern
seed large_frame_fuzz string '\300\000\000\000\000\000\000\000\000\000\001AB\000'
seed large_frame_fuzz binary '\320\000\000\000\000\000\000\000\000\377\377\377\376'
seed large_frame_fuzz double '\260\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\360\077'
