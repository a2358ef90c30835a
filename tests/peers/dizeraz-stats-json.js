// Checks DizEraz statistics records written by the C++ side, one JSON object
// per input line: the nineteen keys in their order, compact form (the text is
// what JSON.stringify writes back), and an RFC 3339 UTC time stamp. Prints
// "ok <n>" or the first fault. With the argument "write" it prints records in
// other forms for the C++ side to read instead.
'use strict'

const keys = ['uuid', 'username', 'kills', 'final_kills', 'deaths', 'final_deaths',
  'beds_broken', 'wins', 'losses', 'games_played', 'winstreak', 'best_winstreak', 'coins',
  'xp', 'level', 'prestige', 'quick_buy', 'quick_buy_customized', 'updated_at']
const stamp = /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d{3}|\.\d{6}|\.\d{9})?Z$/

if (process.argv[2] === 'write') {
  const record = {
    updated_at: '2024-02-29T23:59:59.123456789+08:00',
    level: 7,
    username: 'Orvane',
    uuid: '{0F0E0D0C-0B0A-0908-0706-050403020100}',
    quick_buy: { 21: 'tnt', 19: 'wool' },
    place: [1, { deep: true }],
    coins: 12
  }
  process.stdout.write(JSON.stringify(record) + '\n')
  const array = ['00000000000000000000000000000007', 'Dizeraz', 1, 2, 3, 4, 5]
  process.stdout.write(JSON.stringify(array) + '\n')
  process.exit(0)
}

let input = ''
process.stdin.setEncoding('utf8')
process.stdin.on('data', (chunk) => { input += chunk })
process.stdin.on('end', () => {
  const lines = input.split('\n').filter((l) => l.length > 0)
  for (const line of lines) {
    const parsed = JSON.parse(line)
    const found = Object.keys(parsed)
    if (found.join(',') !== keys.join(',')) return fail('keys ' + found.join(','))
    if (JSON.stringify(parsed) !== line) return fail('not compact: ' + line)
    if (!stamp.test(parsed.updated_at) || isNaN(Date.parse(parsed.updated_at))) {
      return fail('time stamp ' + parsed.updated_at)
    }
    const slots = Object.keys(parsed.quick_buy).map(Number)
    for (let i = 1; i < slots.length; i++) {
      if (slots[i - 1] >= slots[i]) return fail('quick buy order')
    }
  }
  process.stdout.write('ok ' + lines.length + '\n')
})

function fail (why) {
  process.stdout.write('fault: ' + why + '\n')
}
