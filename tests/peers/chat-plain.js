// Reads chat JSON texts from standard input, one per line, parses each with
// prismarine-chat for Minecraft 1.8.9 and prints its plain text as a JSON
// string, one per line.
'use strict'
const path = require('path')
const ChatMessage = require(path.join(__dirname, 'node_modules/prismarine-chat'))('1.8.9')

let input = ''
process.stdin.setEncoding('utf8')
process.stdin.on('data', (chunk) => { input += chunk })
process.stdin.on('end', () => {
  const lines = input.split('\n')
  if (lines.length && lines[lines.length - 1] === '') lines.pop()
  for (const line of lines) {
    const message = new ChatMessage(JSON.parse(line))
    process.stdout.write(JSON.stringify(message.toString()) + '\n')
  }
})
